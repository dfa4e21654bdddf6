// Id lists, the car catalogue, the goal panel, goal values, loading tips and
// titles.
#include <tuple>

#include "frontend/car_catalog.h"
#include "frontend/fe_builders.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "state/id_list.h"
#include "state/missions_cases.h"

namespace {

using namespace fe_fixture;
using QorGui::Elem_Image;
using QorGui::Elem_Text;

TEST(IdListTest, ParsesNumbersAndExclusions) {
  struct Case {
    const char* text;
    std::vector<int32_t> ids;
    uint8_t inverted;
    std::vector<int32_t> in, out;
  };
  const Case cases[] = {
      {"12,7,9", {7, 9, 12}, 0, {7, 9, 12}, {8, 13}},
      {"1,0,3", {1, 3}, 0, {1, 3}, {0, 2}},
      {"#3", {3}, 1, {1, 2, 4}, {3}},
      {"#4,5", {4, 5}, 1, {3, 6}, {4, 5}},
      {"", {}, 0, {0, 1, 99}, {}},
      {"0", {}, 0, {1, 5}, {}},
      {"a1b,,2 ", {1, 2}, 0, {1, 2}, {12}},
      {"99999999999,4", {4, INT32_MAX}, 0, {4}, {}},
  };
  for (const Case& c : cases) {
    IdList list;
    list.ids = {77};
    list.Parse(c.text);
    EXPECT_EQ(list.ids, c.ids) << c.text;
    EXPECT_EQ(list.inverted, c.inverted) << c.text;
    for (int32_t id : c.in) EXPECT_TRUE(list.Contains(id)) << c.text << " " << id;
    for (int32_t id : c.out) EXPECT_FALSE(list.Contains(id)) << c.text << " " << id;
  }
  EXPECT_EQ(IdList::ParseInto("5,6,7", nullptr), 3);
}

// Cars by column: usable (row 1), rating (4), released (5), order (6),
// class (7).
void FillCarTable(KTB::CF_NDDataSet& ds, const std::vector<std::array<int32_t, 5>>& cars) {
  KTB::CF_NDTabelle table;
  const int rows[5] = {1, 4, 5, 6, 7};
  for (int r = 0; r < 5; ++r) {
    KTB::CF_NDRow row;
    row.Resize(int(cars.size()) + 1);
    for (size_t c = 0; c < cars.size(); ++c) row.GetCell(int(c) + 1).SetInt(cars[c][size_t(r)]);
    table.SetRow(rows[r], row);
  }
  ds.AddTable(kCarsTable, table);
}

std::vector<int32_t> Ids(const CarCatalog& c, bool usable) {
  std::vector<int32_t> out;
  for (const CarCatalogEntry& e : c.entries)
    if ((e.usable != 0) == usable) out.push_back(e.id);
  return out;
}

TEST(CarCatalogTest, SortsGroupsAndPreselects) {
  // usable, rating, released, order, class
  KTB::CF_NDDataSet ds;
  FillCarTable(ds, {{1, 50, 1, 2, 2},    // 1
                    {1, 40, 0, 1, 1},    // 2: not released
                    {1, 60, 1, 0, 0},    // 3: class 0
                    {1, 30, 1, 2, 2},    // 4: same order as 1, lower rating
                    {0, 10, 1, 0, 1},    // 5: not usable
                    {1, 30, 1, 2, 2},    // 6: same as 4
                    {1, 20, 1, 5, 1}});  // 7
  CarCatalog catalog;
  catalog.Build(ds, nullptr, 6, false);
  EXPECT_EQ(Ids(catalog, true), (std::vector<int32_t>{2, 7, 4, 6, 1}));
  EXPECT_EQ(Ids(catalog, false), (std::vector<int32_t>{3, 5}));
  ASSERT_EQ(catalog.ClassCount(), 2);
  EXPECT_EQ(std::make_tuple(catalog.classes[0].cls, catalog.classes[0].count, catalog.classes[0].first),
            std::make_tuple(1, 2, 0));
  EXPECT_EQ(std::make_tuple(catalog.classes[1].cls, catalog.classes[1].count, catalog.classes[1].first),
            std::make_tuple(2, 3, 2));
  EXPECT_EQ(catalog.currentClass, 1);  // car 6 is usable and released
  EXPECT_EQ(catalog.classes[1].selected, 1);

  // Car 2 is not released: the first released usable car is taken instead.
  catalog.Build(ds, nullptr, 2, false);
  EXPECT_EQ(catalog.currentClass, 0);
  EXPECT_EQ(catalog.classes[0].selected, 1);  // car 7
  // Released only: car 2 is not usable at all.
  catalog.Build(ds, nullptr, 2, true);
  EXPECT_EQ(Ids(catalog, true), (std::vector<int32_t>{7, 4, 6, 1}));
  // An allowed list.
  IdList allowed;
  allowed.Parse("#1,7");
  catalog.Build(ds, &allowed, 1, false);
  EXPECT_EQ(Ids(catalog, true), (std::vector<int32_t>{2, 4, 6}));
  catalog.Free();
  EXPECT_EQ(catalog.EntryCount(), 0);
  EXPECT_EQ(catalog.ClassCount(), 0);
}

// The career asks whether every car the list lists is released: cars left
// out of the list (another class of filter, unusable) do not count, and a
// release in the career's data set counts at once.
TEST(CarCatalogTest, TheCareerSeesWhetherEveryListedCarIsReleased) {
  KTB::CF_NDDataSet ds;
  MissionsCasesData career(&ds);         // before the table: a new career's release rules stay out
  FillCarTable(ds, {{1, 50, 1, 1, 1},    // 1
                    {1, 40, 0, 2, 1},    // 2: not released
                    {0, 30, 0, 3, 1},    // 3: not usable, not released
                    {1, 20, 1, 4, 2}});  // 4
  CarCatalog catalog;
  IdList allowed;
  struct Case {
    const char* allowed;  // nullptr: no list
    bool releasedOnly;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, false, false},  // car 2 is listed and locked
      {nullptr, true, true},    // only released cars are listed
      {"1,4", false, true},     // car 2 is left out
      {"#1", false, false},     // car 2 stays in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed ? c.allowed : "none");
    if (c.allowed) allowed.Parse(c.allowed);
    catalog.Build(ds, c.allowed ? &allowed : nullptr, 1, c.releasedOnly);
    EXPECT_EQ(career.AreListedCarsReleased(catalog), c.expected);
  }
  catalog.Build(ds, nullptr, 1, false);
  ds.GetCellAt(kCarsTable, 5, 2).SetInt(1);
  EXPECT_TRUE(career.AreListedCarsReleased(catalog)) << "the career's released row decides";
  catalog.Free();
  EXPECT_TRUE(career.AreListedCarsReleased(catalog)) << "an empty list";
}

TEST(GoalValues, Formats) {
  struct Case {
    int kind;
    int32_t value;
    const char* text;
  };
  for (const Case& c :
       {Case{1, 3, "3."}, Case{2, 50, "50%"}, Case{3, 4, "4 x"}, Case{4, 9, "9"}, Case{0, 12, "12"},
        Case{5, 754, "1:15.4"}, Case{5, 600, "1:00.0"}, Case{5, 36005, "60:00.5"}}) {
    char buffer[kGoalValueSize];
    FormatGoalValue(c.kind, c.value, buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, c.text) << c.kind << " " << c.value;
  }
  char tiny[4];
  FormatGoalValue(5, 1234567, tiny, sizeof tiny, nullptr);
  EXPECT_STREQ(tiny, "205");
}

class BuildersTest : public FrontEndTest {};

TEST_F(BuildersTest, ShortTimesEndInTheUnitText) {
  FE_Interface& fe = Make();
  char buffer[kGoalValueSize];
  FormatGoalValue(5, 75, buffer, sizeof buffer, &fe.dataSet);
  EXPECT_STREQ(buffer, "7.5 sec");
}

TEST_F(BuildersTest, GoalPanelWithResults) {
  gui_fixture::NullDeviceScope device;
  FE_Interface& fe = Make();
  fe.raceSetup.Mission = 1;
  fe.raceSetup.FrontEndMode = kFrontEndCase;
  fe.career->CurrentCase = fe.career->FindCase(2);  // its first mission is column 3, "Night Run"
  RaceSetup& s = fe.raceSetup;
  s.GoalSet[0] = s.GoalSet[3] = s.GoalSet[9] = 1;
  s.GoalValues[0] = 1, s.GoalValues[3] = 754, s.GoalValues[9] = 5;
  s.GoalResults[0] = 2, s.GoalResults[3] = -1;
  s.GoalMet[0] = 1;
  auto* panel = new QorGui::Dialog(fe.root, fe.context);
  FE_BuildGoalPanel(panel, true);
  std::vector<std::string> texts;
  for (Elem_Text* t : All<Elem_Text>(panel)) texts.push_back(t->text ? t->text : "");
  // Goal 9 has no row; a negative result is not shown.
  EXPECT_EQ(texts, (std::vector<std::string>{"Harbour", "Night Run", "en196", "1.", "2.", "en181", "1:15.4",
                                             "en130"}));
  std::vector<std::string> marks;
  for (Elem_Image* i : All<Elem_Image>(panel)) marks.push_back(ImageFile(i));
  EXPECT_EQ(marks, (std::vector<std::string>{"CheckMark.tga", "CheckMarkRed.tga", "CheckMarkRed.tga"}));
  const std::vector<Elem_Text*> rows = All<Elem_Text>(panel);
  EXPECT_EQ(rows[2]->y, 207);
  EXPECT_EQ(rows[5]->y, 249);
  panel->Remove();

  // Without results; a mission named like its case shows the case's name once.
  fe.dataSet.GetCellAt(kMissionsTable, 2, 3).SetString("Harbour");
  panel = new QorGui::Dialog(fe.root, fe.context);
  FE_BuildGoalPanel(panel, false);
  texts.clear();
  for (Elem_Text* t : All<Elem_Text>(panel)) texts.push_back(t->text ? t->text : "");
  EXPECT_EQ(texts, (std::vector<std::string>{"Harbour", "", "en196", "1.", "en181", "1:15.4"}));
  EXPECT_TRUE(All<Elem_Image>(panel).empty());
  panel->Remove();
  Drop();
}

TEST_F(BuildersTest, NoGoalPanelOutsideCaseMissions) {
  FE_Interface& fe = Make();
  fe.raceSetup.GoalSet[0] = 1;
  struct Case {
    uint8_t mission;
    int32_t mode;
    int32_t caseId;
  };
  for (const Case& c : {Case{0, kFrontEndCase, 2}, Case{1, kFrontEndCareer, 2}, Case{1, kFrontEndCase, 1}}) {
    fe.raceSetup.Mission = c.mission;
    fe.raceSetup.FrontEndMode = c.mode;
    fe.career->CurrentCase = fe.career->FindCase(c.caseId);
    auto* panel = new QorGui::Dialog(fe.root, fe.context);
    FE_BuildGoalPanel(panel, true);
    EXPECT_EQ(panel->firstChild, nullptr) << c.caseId;
    panel->Remove();
  }
}

TEST_F(BuildersTest, LoadingTipsStepThroughTheirCategory) {
  FE_Interface& fe = Make();
  // Category 2 lives in columns 2 and 4; the last one shown was column 4.
  fe.profile.SetRaceOption(kRaceOptionTipSingle, 4);
  EXPECT_EQ(NextLoadingTip(kFrontEndSingle), "tip 2");
  EXPECT_EQ(NextLoadingTip(kFrontEndSingle), "tip 4");
  EXPECT_EQ(NextLoadingTip(kFrontEndSingle), "tip 2");
  EXPECT_EQ(fe.profile.RaceOption(kRaceOptionTipSingle), 2);
  // Career and case races: category 1.
  fe.profile.SetRaceOption(kRaceOptionTipCase, 1);
  EXPECT_EQ(NextLoadingTip(kFrontEndCareer), "tip 3");
  EXPECT_EQ(NextLoadingTip(kFrontEndCase), "tip 1");
  // No tip of split screen: empty, the position stays.
  fe.profile.SetRaceOption(kRaceOptionTipSplit, 3);
  EXPECT_EQ(NextLoadingTip(kFrontEndSplit), "");
  EXPECT_EQ(fe.profile.RaceOption(kRaceOptionTipSplit), 3);
  // A position from the profile outside the table starts at the beginning.
  fe.profile.SetRaceOption(kRaceOptionTipSingle, 1000);
  EXPECT_EQ(NextLoadingTip(kFrontEndSingle), "tip 2");
}

TEST_F(BuildersTest, TitleIsCentredAtTheTop) {
  FE_Interface& fe = Make();
  EXPECT_EQ(FE_AddTitleText(nullptr, fe.root), nullptr);
  EXPECT_EQ(FE_AddTitleText("", fe.root), nullptr);
  Elem_Text* title = FE_AddTitleText("[2]", fe.root);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->text, "en2");
  EXPECT_EQ(title->layoutFlags, 0x11u);
  EXPECT_EQ(title->colour, 0xFFC08040u);
  EXPECT_FLOAT_EQ(title->x + title->width * 0.5f, 853);
  EXPECT_EQ(title->y, 47);
}

}  // namespace
