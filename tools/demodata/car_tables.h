#pragma once

#include <vector>

#include "writers/dataset_writer.h"

namespace demodata {

// The data set's car tables for the two demo cars: the catalogue (23, car 1
// "Demo", car 2 "Hauler"), models (30), engines (39), gearboxes (40), tyres
// (41), vinyl names and add-on ids (120, 140) and rims (136).
std::vector<testsupport::DsTable> DemoCarTables();

}  // namespace demodata
