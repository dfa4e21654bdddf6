/*
 * Turns a described data-set file into bytes in memory and reads them through a stream, without
 * touching the disk; passing a shorter length imitates a file that was cut off.
 */
#pragma once

#include "frame/data/data_set.h"
#include "writers/byte_writer.h"
#include "writers/dataset_writer.h"

namespace dstest {

// n must not exceed bytes.size(), as the stream gets only pointer and length.
inline bool ReadBytes(KTB::CF_NDDataSet& ds, const std::vector<uint8_t>& bytes, size_t n) {
  KTB::CF_NDStream s(bytes.data(), n);
  return ds.ReadStream(s);
}

inline bool ReadFile(KTB::CF_NDDataSet& ds, const testsupport::DsFile& f) {
  auto w = testsupport::WriteDataSet(f);
  return ReadBytes(ds, w.bytes(), w.size());
}

inline testsupport::DsTable Table(int32_t id, std::vector<testsupport::DsRow> rows, std::string name = "T") {
  testsupport::DsTable t;
  t.id = id;
  t.name = std::move(name);
  t.rows = std::move(rows);
  return t;
}

}  // namespace dstest
