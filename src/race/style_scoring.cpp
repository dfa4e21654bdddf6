// Style scoring: overtaking, drifts and jumps of the human-driven cars, kept
// as events in a ring of eight per car.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/race_line.h"
#include "frame/debug_log.h"
#include "race/race_rules.h"
#include "race/rules_math.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_rules.h"

namespace {

using rules_math::Column;
using rules_math::Dot3;

// ScoreJump measures its 4.5 and 4.0 marks down from this value, so changing it also changes how
// long a landed jump can still fail.
constexpr float kDisplaySeconds = 5.0f;

// Index 0 is the oldest event, Count - 1 the newest. With Head at 6, index 3 wraps to slot (6 + 3)
// % 8 = 1.
StyleEvent& Slot(AutoStruct* car, int i) {
  CarStyle& s = car->Rules.Style;
  return s.Events[(s.Head + i) % kStyleEventSlots];
}

// Smallest size at which an ended event stays for display. CompactStyleEvents drops a cancelled
// drift of -9 at once but keeps one of -12.
float Threshold(uint16_t kind) {
  switch (kind) {
    case kStyleOvertake:
      return 1.0f;
    case kStyleDrift:
      return 10.0f;
    case kStyleJump:
      return 5.0f;
    default:
      return 0.0f;
  }
}

void Ticker(AutoStruct* car, const char* text) {
  if (g_RaceRulesHooks.addTickerMessage) g_RaceRulesHooks.addTickerMessage(car, text);
}

// The car's speed in body units per second and its velocity.
void Velocity(const AutoStruct* car, float* v) {
  for (int k = 0; k < 3; ++k) v[k] = car->Vel[k];
}

// Drift state of this step.
struct DriftStep {
  float s, D, P;
  bool onLine;
};

// Adds the distance covered along the line in this step, weighted by drift strength: FrameTime
// 0.02, P 20 and D 0.5 add 0.4 * 0.5 = 0.2.
void AccumulateDrift(AutoStruct* car, StyleEvent& e, const DriftStep& q) {
  CarStyle& st = car->Rules.Style;
  const float g = FrameTime * q.P;
  if (g < 0.0f || !q.onLine) {
    CancelStyleEvents(car);
    return;
  }
  st.DriftAmount += std::fabs(g * q.D);
  st.DriftPause = 0.0f;
  e.Value = std::floor(st.DriftAmount);
  e.Points = uint16_t(std::min(e.Value, 65535.0f));
}

// Every one of the four wheels' suspension travel lies within 0.1 of the
// top of its travel, the car's largest travel: the landing went through the
// springs onto the stops, a crash rather than a jump. (A wheel never hangs
// lower than the car's smallest travel, its full extension: in the air or
// with the car on its roof it hangs there.) Only a body with its four wheel
// records is asked.
bool SuspensionBottomedOut(const AutoStruct* car) {
  if (car->Body.wheelCount < 4 || !car->Body.wheels) return false;
  for (int w = 0; w < 4; ++w)
    if (!(car->State.WheelTravel[w] > car->Handling.TravelMax - 0.1f)) return false;
  return true;
}

}  // namespace

// Hands out a cleared slot at the newest end of the ring; the caller fills in kind, state and
// start data. The pointer names a slot, which may hold another event once CompactStyleEvents has
// shifted the ring.
StyleEvent* NewStyleEvent(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  StyleEvent* e;
  if (s.Count < kStyleEventSlots) {
    e = &s.Events[(s.Head + s.Count) % kStyleEventSlots];
    ++s.Count;
  } else {
    // All in use: the oldest makes room.
    e = &s.Events[s.Head];
    // Moving Head on makes the reused slot the newest: with Head 2, slot 2 is cleared, Head
    // becomes 3, and index 7 is (3 + 7) % 8 = 2.
    s.Head = uint16_t((s.Head + 1) % kStyleEventSlots);
  }
  *e = StyleEvent{};
  e->DisplayTime = -1.0f;
  return e;
}

void ResetCarStyleEvents(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  for (StyleEvent& e : s.Events) {
    e = StyleEvent{};
    e.DisplayTime = -1.0f;
  }
  s.Count = s.Head = 0;
}

// Ends every running or waiting event of the car, whatever its kind, so a failed jump also costs
// an open drift or overtake. Events already done or scored are passed over and their points stay
// in the totals.
void CancelStyleEvents(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  // ScoreDrift opens a new drift only while DriftAmount is zero, so it has to be cleared here.
  s.DriftAmount = s.DriftTime = 0.0f;
  s.ComboTimer = -1.0f;
  for (int i = 0; i < s.Count; ++i) {
    StyleEvent& e = Slot(car, i);
    if (e.State != kStyleRunning && e.State != kStyleWaiting) continue;
    if (e.Value > 0.0f) {
      const bool wasRunning = e.State == kStyleRunning;
      // A negative value marks a lost result and keeps its size for the threshold test.
      e.Value = -e.Value;
      if (e.DisplayTime > 0.0f || wasRunning) e.DisplayTime = kDisplaySeconds;
    }
    e.Shown = 0;
    e.State = kStyleDone;
  }
}

// Gains of places are pooled in one event. Each new gain restarts a three second window, and the
// places are paid only when it runs out undisturbed. Losing a place, or gaining one within a
// second of an impact, ends the event unpaid.
void ScoreOvertaking(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  const float dt = FrameTime;
  const int gained = s.PrevPosition - car->Race.Position;
  const float sinceImpact = car->Race.ImpactTimers[0];
  const bool clean = sinceImpact > 1.0f;
  StyleEvent* found = nullptr;
  for (int i = s.Count - 1; i >= 0; --i) {
    StyleEvent& e = Slot(car, i);
    if (e.Kind == kStyleOvertake && e.State >= kStyleRunning && e.State < kStyleDone) {
      found = &e;
      break;
    }
  }
  if (found) {
    StyleEvent& e = *found;
    if (gained == 0) {
      if (s.ComboTimer > 0.0f) {
        s.ComboTimer -= dt;
        if (s.ComboTimer <= 0.0f) {
          s.ComboTimer = -1.0f;
          // Set first so that CancelStyleEvents below passes over this event and its value keeps
          // its sign.
          e.State = kStyleDone;
          if (s.PlacesAccumulated > 0) {
            // A gain needs more than one second since the last impact and the window adds three,
            // so more than four means no impact since the last gain.
            if (sinceImpact > 4.0f) {
              int32_t& total = RaceInfo.Entries[car->SlotIndex].OvertakePoints;
              total += s.PlacesAccumulated;
              DebugLog("*** Score: UeberholPunkte: +%i (%i)\n", s.PlacesAccumulated, total);
              e.Value = float(s.PlacesAccumulated);
              e.Points = uint16_t(s.PlacesAccumulated * 10);
              e.State = kStyleScored;
              e.Shown = 1;
              char line[64];
              std::snprintf(line, sizeof line, "%i%s", s.PlacesAccumulated, RaceText(562));
              Ticker(car, line);
            } else {
              // Too close to an impact: the places stand in the ended event,
              // and the events still running are cancelled.
              e.Value = float(s.PlacesAccumulated);
              CancelStyleEvents(car);
            }
          }
          s.PlacesAccumulated = 0;
        } else {
          if (e.State == kStyleRunning) {
            e.State = kStyleWaiting;
            e.DisplayTime = kDisplaySeconds;
          }
          if (sinceImpact < 1.0f) {
            e.Value = float(s.PlacesAccumulated);
            CancelStyleEvents(car);
          }
        }
      }
    } else if (gained > 0 && clean) {
      s.PlacesAccumulated += gained;
      e.Value = float(s.PlacesAccumulated);
      e.DisplayTime = kDisplaySeconds;
      s.ComboTimer = 3.0f;
    } else {
      e.Value = -e.Value;
      e.State = kStyleDone;
      e.Points = 0;
      s.PlacesAccumulated = 0;
      s.ComboTimer = -1.0f;
    }
    return;
  }
  if (gained > 0 && clean) {
    s.PlacesAccumulated = gained;
    StyleEvent* e = NewStyleEvent(car);
    e->Kind = kStyleOvertake;
    e->State = kStyleRunning;
    e->Value = float(gained);
    e->DisplayTime = kDisplaySeconds;
    e->StartTime = ReplayTime;
    s.ComboTimer = 3.0f;
  }
}

// A drift runs while the car slides, waits up to a second after the slide ends, and is paid when
// that second has passed. Sliding again within the first half second resumes the same event, so a
// short correction does not split a drift.
void ScoreDrift(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  const float dt = FrameTime;
  float v[3], up[3], side[3];
  Velocity(car, v);
  Column(car->Rot, 1, up);
  Column(car->Rot, 0, side);
  const float vu = Dot3(v, up);
  float vh[3] = {v[0] - vu * up[0], v[1] - vu * up[1], v[2] - vu * up[2]};
  DriftStep q{};
  q.s = std::sqrt(Dot3(vh, vh));
  float a = 0.0f;
  float dir[3] = {0, 0, 0};
  if (q.s > 0.0f) {
    for (int k = 0; k < 3; ++k) dir[k] = vh[k] / q.s;
    // Slip angle: 0 when travelling straight along the car, about 1.57 when fully sideways. The
    // clamp keeps rounding from pushing the product past 1, where asin gives NaN.
    a = std::asin(std::clamp(Dot3(dir, side), -1.0f, 1.0f));
  }
  const float lateral = car->State.LocalAccel[0];
  // Slip counts only when the lateral acceleration opposes the sideways motion.
  if (lateral * a >= 0.0f) a = 0.0f;
  // A car without lateral grip (a zero block) does not drift.
  const float grip = car->Handling.GripBase * 12.0f;
  // Share of the grip in use times the slip angle: acceleration 6 against grip 12 at 0.6 rad gives
  // 0.3, just over the 0.25 needed.
  q.D = grip > 0.0f ? std::fabs(lateral) / grip * std::fabs(a) : 0.0f;
  if (!std::isfinite(q.D)) q.D = 0.0f;
  float fwd[3];
  Column(car->Track.LineAxes, 2, fwd);
  q.P = Dot3(fwd, dir) * q.s;
  q.onLine = !(RaceLine && RaceLineCount > 0) || std::fabs(car->Track.Lateral) <= 120.0f;
  const bool drifting = q.D > 0.25f && q.s > 7.0f;
  // DriftTime grows with the drift, so this covers an impact during the whole drift and in the
  // second before it began.
  const bool recent = std::min(car->Race.ImpactTimers[0], car->Race.ImpactTimers[1]) < s.DriftTime + 1.0f;

  bool handled = false;
  for (int i = s.Count - 1; i >= 0; --i) {
    StyleEvent& e = Slot(car, i);
    if (e.Kind != kStyleDrift) continue;
    if (e.State == kStyleRunning) {
      handled = true;
      s.DriftTime += dt;
      s.FacingBackwards = 0;
      if (s.DriftAmount > 10.0f) e.Shown = 1;
      if (drifting && !recent) {
        AccumulateDrift(car, e, q);
      } else {
        e.State = kStyleWaiting;
        e.DisplayTime = kDisplaySeconds;
        if (recent || q.s <= 7.0f) {
          CancelStyleEvents(car);
        } else if (q.P < 0.0f) {
          // A spin is not cancelled at once: only a forward slide resumed within half a second
          // saves the drift, otherwise the waiting branch cancels it.
          s.FacingBackwards = 1;
        }
      }
    } else if (e.State == kStyleWaiting) {
      handled = true;
      s.DriftPause += dt;
      if (s.DriftPause < 1.0f) {
        if (recent) {
          CancelStyleEvents(car);
        } else if (s.DriftPause < 0.5f && drifting) {
          e.State = kStyleRunning;
          AccumulateDrift(car, e, q);
        } else if (s.DriftPause >= 0.5f && s.FacingBackwards) {
          CancelStyleEvents(car);
        }
      } else {
        // One point per five units of drift, less one: 37 gives floor(7.4) - 1 = 6, and anything
        // under 10 gives nothing.
        const int score = int(std::floor(s.DriftAmount * 0.2f)) - 1;
        bool scored = false;
        if (score >= 1) {
          scored = true;
          RaceInfo.Entries[car->SlotIndex].DriftPoints += score;
          e.Value = std::floor(s.DriftAmount);
          e.Points = uint16_t(std::min(e.Value, 65535.0f));
          e.State = kStyleScored;
          s.DriftScoreTotal += e.Points;
          ++s.DriftCount;
          ++s.DriftScoreCounts[std::min(score, 10) - 1];
          // The first outstanding drift is compared with itself and so passes; later ones must
          // reach the mean of the earlier ones. A score above 6 needs a drift of at least 40.
          const float average =
              s.OutstandingCount > 0 ? s.OutstandingSum / float(s.OutstandingCount) : s.DriftAmount;
          if (score > 6 && s.DriftAmount >= average) {
            s.OutstandingSum += s.DriftAmount;
            ++s.OutstandingCount;
            RequestRewind(2, 1.0f, e.StartTime - 3.0f);
          }
          e.Shown = 1;
        }
        s.DriftAmount = 0.0f;
        if (!scored) e.State = kStyleDone;
      }
    }
  }
  if (!handled && drifting && q.P > 0.0f && q.onLine && s.DriftAmount == 0.0f) {
    StyleEvent* e = NewStyleEvent(car);
    e->Kind = kStyleDrift;
    e->State = kStyleRunning;
    e->StartTime = ReplayTime;
    s.DriftAmount += dt * q.P * q.D;
    s.DriftPause = 0.0f;
    s.DriftTime = dt;
    e->Value = s.DriftAmount;
  }
  if (s.DriftPause >= 1.5f || s.Count == 0) s.DriftTime = 0.0f;
}

// A jump runs while both sides are off the ground, then waits after landing, when a failure can
// still take it back. Its size is a tenth of the horizontal distance from take-off.
void ScoreJump(AutoStruct* car, bool slow, int sidesOff) {
  CarStyle& s = car->Rules.Style;
  bool along = true;
  if (RaceLine && RaceLineCount > 0) {
    const int32_t p = std::clamp(car->Track.Point, 0, RaceLineCount - 1);
    const RaceLinePoint& pt = RaceLine[p];
    float fx = pt.Axes[2], fz = pt.Axes[8];
    float vx = car->Vel[0], vz = car->Vel[2];
    const float lf = std::sqrt(fx * fx + fz * fz), lv = std::sqrt(vx * vx + vz * vz);
    const float cosine = lf > 0.0f && lv > 0.0f ? (fx * vx + fz * vz) / (lf * lv) : 0.0f;
    const float dx = car->Pos[0] - pt.Pos[0], dz = car->Pos[2] - pt.Pos[2];
    // Within 60 degrees of the line's direction seen from above, and within 250 units of the line
    // point (250 squared is 62500).
    along = cosine >= 0.5f && dx * dx + dz * dz <= 62500.0f;
  }
  bool handled = false;
  for (int i = 0; i < s.Count; ++i) {
    StyleEvent& e = Slot(car, i);
    if (e.Kind != kStyleJump) continue;
    const bool failed = slow || !along || std::floor(car->Race.Damage) - e.StartDamage > 5.0f ||
                        car->Race.ResetBlinkTime > 0.0f || SuspensionBottomedOut(car);
    if (e.State == kStyleRunning) {
      handled = true;
      if (sidesOff == 2) {
        if (failed) {
          e.DisplayTime = kDisplaySeconds;
          CancelStyleEvents(car);
        } else {
          const float dx = car->Pos[0] - e.StartPos[0], dz = car->Pos[2] - e.StartPos[2];
          e.Value = 0.1f * std::sqrt(dx * dx + dz * dz);
          e.Points = uint16_t(std::min(std::floor(e.Value), 65535.0f));
        }
      } else {
        if (failed) {
          CancelStyleEvents(car);
        } else if (e.Value >= 5.0f) {
          // A value of 5 is 50 units of flight; shorter hops are removed without a result.
          e.State = kStyleWaiting;
          e.Shown = 1;
        } else {
          e.State = kStyleRemove;
        }
        e.DisplayTime = kDisplaySeconds;
      }
    } else if (e.State == kStyleWaiting) {
      if (sidesOff == 2) {
        // A bounce within half a second of landing belongs to this jump, so no new one starts.
        // After that, leaving the ground opens a second event beside this one.
        if (e.DisplayTime > 4.5f) handled = true;
      } else {
        handled = true;
        // DisplayTime starts at 5 on landing, so a failure in the first second after it cancels
        // the jump; once that second is over the jump is paid.
        if (e.DisplayTime > 4.0f) {
          if (failed) CancelStyleEvents(car);
        } else {
          e.Points = uint16_t(std::min(std::floor(e.Value), 65535.0f));
          ++s.JumpCount;
          s.JumpPointsTotal += e.Points;
          e.State = kStyleScored;
          s.JumpDistanceSum += e.Value;
          ++s.JumpDistanceCount;
          s.LongestJump = std::max(s.LongestJump, e.Value);
        }
      }
    }
  }
  if (!handled && sidesOff == 2) {
    StyleEvent* e = NewStyleEvent(car);
    e->Kind = kStyleJump;
    e->State = kStyleRunning;
    e->StartPos[0] = car->Pos[0];
    e->StartPos[2] = car->Pos[2];
    e->StartDamage = std::floor(car->Race.Damage);
    e->StartTime = ReplayTime;
  }
}

// Removes finished events and closes the gaps by copying, which keeps the order of age but moves
// events between slots. Returns true when a done or scored event remains.
bool CompactStyleEvents(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  bool above = false;
  for (;;) {
    int removed = -1;
    for (int i = 0; i < s.Count; ++i) {
      StyleEvent& e = Slot(car, i);
      const bool gone =
          e.State == kStyleRemove || (e.State == kStyleDone && std::fabs(e.Value) < Threshold(e.Kind));
      if (gone) {
        removed = i;
        break;
      }
      if (e.State == kStyleDone || e.State == kStyleScored) above = true;
    }
    if (removed < 0) break;
    for (int i = removed; i + 1 < s.Count; ++i) Slot(car, i) = Slot(car, i + 1);
    StyleEvent& tail = Slot(car, s.Count - 1);
    tail = StyleEvent{};
    tail.DisplayTime = -1.0f;
    --s.Count;
  }
  if (s.Count == 0) s.Head = 0;
  return above;
}

// Runs the display clocks, removes what has expired and, after five idle seconds, can fold the
// shown events into a combo.
void AgeStyleEvents(AutoStruct* car) {
  CarStyle& s = car->Rules.Style;
  const float dt = FrameTime;
  int n = 0;
  for (int i = 0; i < s.Count; ++i) {
    StyleEvent& e = Slot(car, i);
    switch (e.State) {
      case kStyleRunning:
        s.IdleTimer = 0.0f;
        e.DisplayTime = -1.0f;
        break;
      case kStyleWaiting:
        if (e.DisplayTime > 0.0f) e.DisplayTime -= dt;
        if (e.Shown) ++n;
        break;
      case kStyleDone:
      case kStyleScored:
        if (e.DisplayTime > 0.0f) e.DisplayTime -= dt;
        if (e.DisplayTime < 0.0f) e.State = kStyleRemove;
        if (e.State == kStyleScored && e.Shown) ++n;
        break;
      default:
        break;
    }
  }
  n = std::min(n, 5);
  // An ended event still in the ring makes the count negative, which also keeps the combo step
  // below from running.
  if (CompactStyleEvents(car) && n > 0) {
    n = -n;
    s.ComboTotal = 0;
  }
  s.IdleTimer += dt;
  if (s.IdleTimer > 5.0f && n > 1) {
    bool any = false;
    for (int i = 0; i < s.Count; ++i) {
      StyleEvent& e = Slot(car, i);
      any = any || e.Points > 0;
      e.Points = 0;
      e.State = kStyleRemove;
    }
    if (any) {
      s.ComboTotal += n;
      ++s.ComboCount;
    }
    CompactStyleEvents(car);
  }
}

// Meant to run once per step, as the timers advance by FrameTime on each call. The three scorers
// go first and AgeStyleEvents last, because it works on the states they set and moves events
// between slots.
void UpdateCarStyleScoring(AutoStruct* car) {
  if (!RaceStartSwitches.StyleScoring) return;
  if (RaceLine && RaceLineCount > 0 && car->Race.Lap == 0) return;
  car->Rules.MaxSpeed = std::max(car->Rules.MaxSpeed, car->State.Speed);
  if (car->Flags & CF_Computer) return;
  ScoreOvertaking(car);
  ScoreDrift(car);
  const bool slow = car->State.Speed <= 2.5f;
  int sidesOff = 0;
  // A slow car counts as grounded even without wheel contact, for example lying on its roof, so it
  // cannot start a jump.
  if (!slow) {
    if (!(car->Flags & (CF_WheelContact0 | CF_WheelContact2))) ++sidesOff;
    if (!(car->Flags & (CF_WheelContact1 | CF_WheelContact3))) ++sidesOff;
  }
  ScoreJump(car, slow, sidesOff);
  AgeStyleEvents(car);
}
