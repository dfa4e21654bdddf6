#include "script/career_class.h"

#include <cstddef>
#include <type_traits>

#include "script/lua_binding.h"
#include "state/missions_cases.h"

static_assert(std::is_standard_layout_v<MissionsCasesData>,
              "the binding reads the career's fields by offset");

#define FIELD(name, field, type, count) \
  { name, int32_t(offsetof(MissionsCasesData, field)), type, nullptr, nullptr, count, 0 }

BindingRecord MissionsCasesDataClass[] = {
    {"MissionsCasesData", int32_t(sizeof(MissionsCasesData)), kBindHeader, nullptr, nullptr, 0, 0},
    FIELD("Case", Case, kBindInt32, 0),
    FIELD("Mission", Mission, kBindInt32, 0),
    FIELD("Difficulty", Difficulty, kBindInt32, 0),
    FIELD("ScenarioName", ScenarioName, kBindChars, 64),
    FIELD("StartLocation", StartLocation, kBindInt32, 0),
    FIELD("StartCarIndex", StartCarIndex, kBindInt32, 0),
    FIELD("Language", Language, kBindInt32, 0),
    FIELD("NumCollectables", NumCollectables, kBindInt32, 0),
    FIELD("MadCopFlag", MadCopFlag, kBindBool, 0),
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
#undef FIELD
