// Every line the module logs carries one tag, at debug or error priority.
#pragma once

#include "platform/utils.h"

#define LOG_TAG "usb_audio_hw"
#define ALOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define ALOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
