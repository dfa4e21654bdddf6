#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IdList;
namespace KTB {
class CF_NDDataSet;
}

// Every car of the cars table (data-set table 23, one column per car) with
// its rating, class and texts, sorted and grouped by class, for the car
// selection screens.

struct CarCatalogEntry {
  int32_t id = 0;        // the column of table 23 (1..)
  int32_t rating = 0;    // row 4
  int32_t order = 0;     // row 6
  int32_t cls = 0;       // row 7, the class
  int32_t usable = 0;    // row 1 above 0, class at least 1, and the filters let it pass
  int32_t released = 0;  // row 5
  std::string name;      // text of (23, 3, id)
  std::string text2;     // text of (23, 52, id)
  std::string text3;     // text of (23, 53, id)
};

struct CarCatalogClass {
  int32_t cls = 0;
  int32_t count = 0;     // cars of the class
  int32_t first = 0;     // index of its first entry
  int32_t selected = 0;  // the chosen car within the class
};

struct CarCatalog {
  std::vector<CarCatalogEntry> entries;
  int32_t currentClass = 0;  // index into classes
  std::vector<CarCatalogClass> classes;

  int32_t EntryCount() const { return int32_t(entries.size()); }
  int32_t ClassCount() const { return int32_t(classes.size()); }

  // Rebuilds the catalogue: a car outside the allowed list (when one is
  // given) or, with `releasedOnly`, one that is not released is unusable.
  // Usable cars come first, by class, order, rating and column; each class
  // of usable cars is a group. The current car is preselected when it is
  // usable and released, else the first released usable car.
  void Build(const KTB::CF_NDDataSet& dataSet, const IdList* allowed, int32_t currentCar, bool releasedOnly);
  void Free();
  // The previous or next class, wrapping; nothing with fewer than 2 classes.
  void PrevClass();
  void NextClass();
};
