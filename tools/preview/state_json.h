// The application record as one JSON object keyed by its field names.
#pragma once

#include <string>

#include "scene/spider_app.h"

namespace preview {

// Every scalar field in declaration order, floats as %.9g (null when not
// finite), `monitors` as [[l,t,r,b],...], `anchors` as their count and
// `neighbours` as the index list. Handles and COM pointers are left out.
// `presentedFrames`, last, is the run's count of presents: the one key that
// is not a field, since the program keeps no such count.
std::string StateJson(const SpiderApp& app, uint32_t presentedFrames);

}  // namespace preview
