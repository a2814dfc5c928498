// The module is built with hidden visibility; only what the platform looks up by
// name is exported, with C linkage.
#pragma once

#define KORVANE_EXPORT extern "C" __attribute__((visibility("default")))
