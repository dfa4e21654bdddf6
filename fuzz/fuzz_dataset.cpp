// libFuzzer target of the data-set reader: any bytes must read without a
// crash, an out-of-bounds access or a huge allocation, and whatever was read
// must answer look-ups and expand its texts.
#include <cstddef>
#include <cstdint>

#include "frame/data/idataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QorGui::IDataSet ds;
  KTB::CF_NDStream stream(data, size);
  ds.ReadStream(stream);

  // Convert the cells of the first tables and expand a few of their texts (a
  // text that names itself costs the whole expansion budget, so only a few
  // per input keep the fuzzer fast); then read every text by number of one
  // language row.
  int tables = 0;
  int expansions = 0;
  for (const auto& [table_id, table] : ds.GetTables()) {
    if (++tables > 8) break;
    for (const auto& [row_id, row] : table.GetRows()) {
      int cells = row.GetCellCount() < 64 ? row.GetCellCount() : 64;
      for (int c = 0; c < cells; ++c) {
        const KTB::CF_NDCell& cell = row.GetCell(c);
        (void)cell.ToInt();
        (void)cell.ToFloat();
        if (cell.IsText() && expansions < 8) {
          ++expansions;
          (void)ds.GetText(KTB::CF_NDRef{table_id, row_id, c});
        }
      }
    }
  }
  const KTB::CF_NDRef def = ds.GetDefaultRef();
  ds.SetLanguage(def.row);
  if (const KTB::CF_NDRow* row = ds.GetLanguageRow()) {
    int cells = row->GetCellCount() < 256 ? row->GetCellCount() : 256;
    for (int n = -1; n <= cells; ++n) (void)ds.GetText(n);
  }
  return 0;
}
