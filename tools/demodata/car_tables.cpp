// The two demo cars in the data set's parameter tables. Every table has one
// column per car (or model, engine, gearbox, tyre) and one row per attribute;
// column 0 is unused. Lengths are world units, matching the demo models: the
// ordinary car "Demo" (40 x 80, rear-wheel drive, five gears) and the
// "Hauler" (44 x 110, a middle axle and a trailer hitch, four-wheel drive,
// six gears).
#include "car_tables.h"
#include "ds_rows.h"

#include <string>

namespace demodata {
namespace {

using testsupport::DsRow;
using testsupport::DsTable;

// Torque in 250 rpm steps: up to `peak` at step 16 (4000 rpm), down to 0 at
// step `last` and beyond.
std::vector<float> TorqueCurve(float peak, int last) {
  std::vector<float> t(31);
  for (int i = 0; i < 31; ++i) {
    float v = i <= 16 ? peak * (0.45f + 0.55f * float(i) / 16.0f)
                      : peak * (1.0f - float(i - 16) / float(last - 16));
    t[size_t(i)] = i >= last ? 0.0f : v;
  }
  return t;
}

// Table 39: rows 3..23, 25, 26 and 42..49 carry the 31 torque values.
std::vector<DsRow> EngineRows() {
  const std::vector<float> a = TorqueCurve(420, 30), b = TorqueCurve(640, 24);
  const int rows[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                        19, 20, 21, 22, 23, 25, 26, 42, 43, 44, 45, 46, 47, 48, 49};
  std::vector<DsRow> out;
  for (int i = 0; i < 31; ++i) out.push_back(Floats(rows[i], {a[size_t(i)], b[size_t(i)]}));
  out.push_back(Floats(2, {7500, 6000}));  // maximum rpm
  out.push_back(Floats(24, {250, 250}));   // rpm per step
  // The engine sound plays its 2000 rpm layer at its own pitch at twice
  // this speed.
  out.push_back(Floats(27, {1000.0f, 1000.0f}));
  out.push_back(Texts(28, {"Demo", "Hauler"}));
  out.push_back(Ints(36, {100, 120}));  // sound volume
  // The engine sound sets ("Motoren2"): intake, load, exhaust, engine.
  out.push_back(Ints(37, {1, 2}));
  out.push_back(Ints(38, {1, 2}));
  out.push_back(Ints(39, {1, 2}));
  out.push_back(Ints(40, {1, 2}));
  out.push_back(Ints(41, {0, -200}));  // rev-limiter offset
  return out;
}

}  // namespace

std::vector<DsTable> DemoCarTables() {
  std::vector<DsTable> t;
  // The catalogue: one column per car. Torque factor and final drive gear
  // the coupe to change up at some 54, 80 and 108 km/h, with half its engine
  // table's torque, so its rear wheels do not spin away in first gear; the
  // hauler, driven on all its wheels, keeps its torque.
  t.push_back(Table(23, "Autos",
                    {Ints(1, {1, 1}),  // usable
                     Ints(2, {1, 2}),  // model
                     Texts(3, {"Demo Coupe", "Demo Hauler"}),
                     Ints(4, {50, 55}),       // rating
                     Ints(5, {1, 0}),         // released
                     Ints(6, {0, 1}),         // order, and the case that releases the car
                     Ints(7, {1, 15}),        // class: the hauler counts as a truck
                     Floats(10, {180, 140}),  // top speed, km/h
                     Ints(11, {1, 2}),
                     Ints(12, {1, 2}),  // engine, gearbox
                     Ints(13, {1, 2}),
                     Ints(14, {1, 2}),  // front and rear tyres
                     Texts(15, {"Emberworks", "Heavy duty"}),
                     Ints(16, {600, 900}),
                     Ints(17, {3000, 7000}),  // damper, spring: each holds its corner of the car
                     Floats(18, {3.0f, 4.0f}),
                     Floats(19, {2.0f, 3.0f}),  // travel limits
                     Floats(20, {1.0f, 0.9f}),
                     Floats(21, {1.05f, 1.0f}),  // grip, rear factor
                     Ints(22, {2500, 5200}),     // yaw inertia
                     Floats(23, {0.32f, 0.36f}),
                     Floats(24, {0.3f, 0.36f}),   // slip stiffness: full grip from a slip of half of it
                     Floats(25, {0.5f, 0.7f}),    // return torque
                     Floats(26, {40.0f, 60.0f}),  // anti-roll
                     Ints(27, {54, 58}),          // front weight percent
                     Floats(28, {10.0f, 14.0f}),  // centre of gravity
                     Ints(29, {50, 110}),         // torque factor
                     Ints(32, {1200, 2600}),      // mass
                     Ints(36, {1, 3}),            // driven axles + 1: rear, all
                     Floats(37, {8.0f, 9.0f}),    // final drive
                     Floats(38, {0.32f, 0.55f}),  // air drag
                     Ints(39, {30, 25}),
                     Ints(40, {30, 25}),        // slip reduction speeds
                     Ints(41, {30, 60}),        // limited slip
                     Ints(42, {0, 3}),          // off-road above 2
                     Floats(43, {3.0f, 4.0f}),  // wheel mount height: the hull clears the road
                     Floats(44, {1.0f, 1.2f}),  // inertia factor
                     Texts(46, {"Coupe", "Emberworks"}),
                     Texts(51, {"", "tankaufl"}),                            // the tanker
                     Texts(52, {"Coupe", "Truck"}),                          // class names
                     Texts(53, {"Cars\\Coupe.tga", "Cars\\Hauler.tga"})}));  // pictures in "CarImages"
  // Models: one column per model type.
  t.push_back(Table(30, "Modelle",
                    {Texts(2, {"Demo", "Hauler"}),
                     Floats(5, {21, 23}),
                     Floats(6, {21, 23}),  // half track front, rear
                     Floats(7, {26, 38}),
                     Floats(8, {-26, -36}),  // wheel positions front, rear
                     Ints(9, {3, 3}),
                     Ints(10, {0, 0}),
                     Ints(11, {0, 0}),  // brake light materials: the rear lights' lens
                     Floats(15, {28, 36}),
                     Floats(16, {120, 150}),  // chase height, distance
                     Floats(17, {18, 26}),    // eye height
                     Floats(19, {17, 25}),
                     Floats(20, {-2, 30}),
                     Floats(26, {-8, -10}),  // cockpit eye y, z, x
                     Floats(43, {-8, -10}),
                     Floats(44, {20, 27}),
                     Floats(45, {-4, 28}),  // head
                     Floats(46, {-8, -10}),
                     Floats(47, {16, 23}),
                     Floats(48, {6, 38}),  // steering wheel
                     Floats(49, {0.4f, 0.6f}),
                     Floats(74, {22, 30}),
                     Floats(75, {10, 40}),  // mounted camera height, forward
                     Ints(77, {2, 0}),      // vinyls
                     Texts(79, {"", ""}),   // built in
                     Ints(80, {0, 1})}));   // default colour
  t.push_back(Table(39, "Motoren", EngineRows()));
  // Gearboxes: 2 forward gears, 3..9 their ratios, 10 reverse.
  t.push_back(Table(40, "Getriebe",
                    {Ints(2, {5, 6}), Floats(3, {3.4f, 4.1f}), Floats(4, {2.1f, 2.8f}),
                     Floats(5, {1.5f, 1.9f}), Floats(6, {1.15f, 1.4f}), Floats(7, {0.92f, 1.1f}),
                     Floats(8, {0, 0.88f}), Floats(9, {0, 0}), Floats(10, {-3.2f, -3.9f})}));
  // Tyres: 2 radius, 3 width, 4 rim radius.
  t.push_back(Table(41, "Reifen", {Floats(2, {7, 8}), Floats(3, {6, 7}), Floats(4, {4.5f, 5.0f})}));
  // Vinyls of model 1 by number, and their add-on ids.
  t.push_back(Table(120, "Vinyls", {Texts(1, {"Stripes", "Red Flames"})}));
  t.push_back(Table(140, "VinylIds", {Texts(1, {"0", "1A2B"})}));
  // Rim sets: row 1 names, row 2 add-on ids.
  t.push_back(Table(136, "Felgen", {Texts(1, {"Star Five"}), Texts(2, {"0"})}));
  return t;
}

}  // namespace demodata
