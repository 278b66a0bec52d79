// Plays a 0.5 s tone of 500 Hz through the default output and exits 0 when it
// played to its end. The test runs it with OpenAL Soft's wave writer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "platform/audio/encoder.h"
#include "sound/sound_instance.h"
#include "sound/sound_resource.h"
#include "sound/system.h"
#include "sound/tests/sound_test_support.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::path root(argv[1]);
  std::filesystem::create_directories(root / "media/sound");
  auto bytes = soundtest::encodeTone(platform::audio::FileFormat::kOggVorbis, 500, 0.5);
  std::ofstream(root / "media/sound/tone.ogg", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  net::rpc::Manager rpc(4, 16384);
  if (!fs::async::MountTable::create()) return 3;
  fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(2, root.c_str(), false), "/");
  if (!sound::createSystem(mem::getSystemDefaultPool(), sound::kOutputDevice)) return 4;
  sound::setDevicePath("/media/sound/");
  int rc = 5;
  sound::SoundResource* resource = sound::currentDevice()->createSoundResource("/tone.wav", 0);
  sound::SoundInstance* voice = resource ? resource->createInstance(false) : nullptr;
  if (voice && voice->play()) {
    // Bounded: the tone ends after 0.5 s; two seconds are plenty.
    for (int i = 0; i < 100 && !voice->isStopped(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sound::updateDevice(0.02f);
    }
    rc = voice->isStopped() ? 0 : 6;
  }
  if (voice) voice->release();
  if (resource) resource->release();
  sound::destroySystem();
  fs::async::MountTable::destroy();
  return rc;
}
