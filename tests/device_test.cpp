// The module descriptor, the exported names and the device's slots.
#include <cstring>

#include "core/device.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

// Pins what a client sees of the module: its descriptor, its exported data, the rule for opening a
// device and the answers of the device's function slots. The tests call through the public
// pointers as a client would, and use record() to look behind them at the card and device numbers
// the module keeps. Routing set on a stream shows up in that record, while the same keys set on
// the device are refused and leave it alone.
class device_test : public module_test {
  protected:
    // The cast keeps the address, so this holds only while the public device struct sits at the
    // very start of usb_audio_device.
    const usb_audio_device* record() const { return reinterpret_cast<usb_audio_device*>(dev); }
};

TEST_F(device_test, descriptor_is_the_audio_module) {
    EXPECT_EQ(module->tag, HARDWARE_MODULE_TAG);
    EXPECT_EQ(module->version_major, 1);
    EXPECT_EQ(module->version_minor, 0);
    EXPECT_STREQ(module->id, "audio");
    EXPECT_STREQ(module->name, "USB audio HW HAL");
    EXPECT_NE(module->author, nullptr);
    ASSERT_NE(module->methods, nullptr);
    EXPECT_NE(module->methods->open, nullptr);
    EXPECT_EQ(module->dso, nullptr);
    for (hw_reserved_word_t word : module->reserved) EXPECT_EQ(word, 0u);
}

TEST_F(device_test, exports_the_defaults_and_the_null_effect) {
    const auto* out = static_cast<const pcm_config*>(module_symbol("pcm_out_config"));
    const auto* in = static_cast<const pcm_config*>(module_symbol("pcm_in_config"));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    // Compared byte for byte below, so the trailing zero fields are pinned as firmly as the rate.
    const pcm_config want_out = {2, 44100, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};
    const pcm_config want_in = {1, 44100, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, &want_out, sizeof want_out), 0);
    EXPECT_EQ(memcmp(in, &want_in, sizeof want_in), 0);

    // The symbol is itself a pointer variable: the lookup yields the address of a pointer, and the
    // value takes one more dereference.
    auto* uuid = static_cast<const effect_uuid_t* const*>(module_symbol("EFFECT_UUID_NULL"));
    ASSERT_NE(uuid, nullptr);
    const effect_uuid_t want = {0xec7178ec, 0xe5e1, 0x4432, 0xa3f4, {0x46, 0x57, 0xe6, 0x79, 0x52, 0x10}};
    EXPECT_EQ(memcmp(*uuid, &want, sizeof want), 0);
    auto* text = static_cast<const char* const*>(module_symbol("EFFECT_UUID_NULL_STR"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(*text, "ec7178ec-e5e1-4432-a3f4-4657e6795210");
}

TEST_F(device_test, opens_only_the_exact_interface_name) {
    for (const char* name : {"audio_hw", "audio_hw_if_", "audio_hw_ifx", "AUDIO_HW_IF", "Audio_hw_if",
                             " audio_hw_if", "", "audio"}) {
        // A recognisable non-null value, because a refused open must leave the caller's pointer
        // alone and not even clear it. The status -22 is -EINVAL on Linux.
        hw_device_t* untouched = reinterpret_cast<hw_device_t*>(0x1234);
        EXPECT_EQ(module->methods->open(module, name, &untouched), -22) << '"' << name << '"';
        EXPECT_EQ(untouched, reinterpret_cast<hw_device_t*>(0x1234));
    }
}

TEST_F(device_test, device_record_as_opened) {
    const hw_device_t& common = dev->common;
    EXPECT_EQ(common.tag, HARDWARE_DEVICE_TAG);
    EXPECT_EQ(common.version, 0u);
    EXPECT_EQ(common.module, module);
    for (hw_reserved_word_t word : common.reserved) EXPECT_EQ(word, 0u);
    EXPECT_NE(common.close, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(dev), reinterpret_cast<const void*>(record()));
    // Nothing selected yet, but not "none" either.
    EXPECT_EQ(record()->card, 0);
    EXPECT_EQ(record()->device, 0);
    EXPECT_EQ(record()->out_devices, 0u);
}

TEST_F(device_test, fixed_answers) {
    EXPECT_EQ(dev->get_supported_devices(dev), 16793600u);
    EXPECT_EQ(dev->init_check(dev), 0);
    EXPECT_EQ(dev->set_voice_volume(dev, 0.5f), -38);
    EXPECT_EQ(dev->set_master_volume(dev, 1.0f), -38);
    EXPECT_EQ(dev->set_mode(dev, 2), 0);
    EXPECT_EQ(dev->set_mic_mute(dev, true), -38);
    // Starts true so that a getter which fails with -38 (-ENOSYS on Linux) but still writes false
    // would show.
    bool state = true;
    EXPECT_EQ(dev->get_mic_mute(dev, &state), -38);
    EXPECT_TRUE(state);
    EXPECT_EQ(dev->get_parameters(dev, "card"), nullptr);
    EXPECT_EQ(dev->get_parameters(dev, ""), nullptr);
    for (uint32_t rate : {8000u, 44100u, 48000u, 0u})
        for (int format : {0, 1, 5})
            for (int channels : {0, 1, 2, 8})
                EXPECT_EQ(dev->get_input_buffer_size(dev, rate, format, channels), 0u);
    EXPECT_EQ(dev->dump(dev, 1), 0);
    EXPECT_TRUE(log_texts().empty());
}

TEST_F(device_test, routing_keys_on_the_device_change_nothing) {
    EXPECT_EQ(dev->set_parameters(dev, "card=1;device=3"), -38);
    EXPECT_EQ(record()->card, 0);
    EXPECT_EQ(record()->device, 0);
}

TEST_F(device_test, two_devices_share_nothing) {
    hw_device_t* second = nullptr;
    ASSERT_EQ(module->methods->open(module, AUDIO_HARDWARE_INTERFACE, &second), 0);
    ASSERT_NE(second, &dev->common);
    // Routing card 3, device 1 through a stream of the first device must change that device's
    // record and leave the second at 0 and 0. Routing kept in a module-wide variable would fail
    // here.
    audio_stream_out* out = open_output();
    route(out, 3, 1);
    const auto* other = reinterpret_cast<const usb_audio_device*>(second);
    EXPECT_EQ(other->card, 0);
    EXPECT_EQ(other->device, 0);
    EXPECT_EQ(record()->card, 3);
    EXPECT_EQ(record()->device, 1);
    close_output(out);
    EXPECT_EQ(second->close(second), 0);
}

}  // namespace
}  // namespace korvane_test
