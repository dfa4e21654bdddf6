/*
 * Reads the car columns of a data-set table into a sorted list and lays class groups over its
 * usable front part. Build depends on its order of steps: the filters decide usability, the sort
 * moves unusable cars to the end, and one pass then forms the groups and the preselection. Groups
 * refer to entries by index, so reordering the entries afterwards would break them.
 */
#include "frontend/car_catalog.h"

#include <algorithm>
#include <tuple>

#include "frame/data/data_set.h"
#include "state/id_list.h"
#include "state/missions_cases.h"

// Unusable entries are passed over, so a list without usable cars counts as released.
bool MissionsCasesData::AreListedCarsReleased(const CarCatalog& list) const {
  return std::all_of(list.entries.begin(), list.entries.end(),
                     [this](const CarCatalogEntry& e) { return !e.usable || IsCarReleased(e.id); });
}

void CarCatalog::Free() {
  entries.clear();
  classes.clear();
  currentClass = 0;
}

void CarCatalog::Build(const KTB::CF_NDDataSet& ds, const IdList* allowed, int32_t currentCar,
                       bool releasedOnly) {
  Free();
  const KTB::CF_NDTabelle& cars = ds.GetTable(kCarsTable);
  // Column 0 holds no car: a row of 41 cells gives cars 1 to 40, and an empty row gives 0 instead
  // of -1.
  const int count = std::max(cars.GetRow(1).GetCellCount() - 1, 0);
  for (int c = 1; c <= count; ++c) {
    CarCatalogEntry e;
    e.id = c;
    e.rating = cars.GetCell(4, c).ToInt();
    e.order = cars.GetCell(6, c).ToInt();
    e.cls = cars.GetCell(7, c).ToInt();
    e.released = cars.GetCell(5, c).ToInt();
    e.usable = cars.GetCell(1, c).ToInt() > 0 && e.cls >= 1;
    if (allowed && !allowed->Contains(c)) e.usable = 0;
    if (releasedOnly && e.released <= 0) e.usable = 0;
    e.name = ds.GetText(KTB::CF_NDRef{kCarsTable, 3, c});
    e.text2 = ds.GetText(KTB::CF_NDRef{kCarsTable, 52, c});
    e.text3 = ds.GetText(KTB::CF_NDRef{kCarsTable, 53, c});
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const CarCatalogEntry& a, const CarCatalogEntry& b) {
    return std::make_tuple(!a.usable, a.cls, a.order, a.rating, a.id) <
           std::make_tuple(!b.usable, b.cls, b.order, b.rating, b.id);
  });
  bool selected = false;
  for (int32_t i = 0; i < EntryCount() && entries[size_t(i)].usable; ++i) {
    const CarCatalogEntry& e = entries[size_t(i)];
    if (classes.empty() || classes.back().cls != e.cls) classes.push_back(CarCatalogClass{e.cls, 0, i, 0});
    CarCatalogClass& group = classes.back();
    // The first released car is taken provisionally and the current car replaces it when reached.
    // group.count has not yet counted this car, so it equals the car's index within the class.
    if (e.released != 0 && (e.id == currentCar || !selected)) {
      currentClass = ClassCount() - 1;
      group.selected = group.count;
      selected = true;
    }
    ++group.count;
  }
}

void CarCatalog::PrevClass() {
  if (ClassCount() < 2) return;
  currentClass = currentClass - 1 < 0 ? ClassCount() - 1 : currentClass - 1;
}

void CarCatalog::NextClass() {
  if (ClassCount() < 2) return;
  currentClass = currentClass + 1 >= ClassCount() ? 0 : currentClass + 1;
}
