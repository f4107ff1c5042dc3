// The application record as one JSON object keyed by its field names.
#pragma once

#include <string>

#include "scene/spider_app.h"

namespace preview {

// Every scalar field in declaration order, floats as %.9g (null when not
// finite), `monitors` as [[l,t,r,b],...], `anchors` as their count and
// `neighbours` as the index list. Handles and COM pointers are left out.
std::string StateJson(const SpiderApp& app);

}  // namespace preview
