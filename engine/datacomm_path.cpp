/*
 * Defines the data path's virtual destructor, defaulted, outside the class.
 */
#include "engine/datacomm_path.h"

DataCommPath::~DataCommPath() = default;
