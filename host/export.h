// The host library is built with hidden visibility: the platform functions the
// module imports and the control functions tests call are the only exports.
#pragma once

#define HOST_API __attribute__((visibility("default")))
#define HOST_C_API extern "C" HOST_API
