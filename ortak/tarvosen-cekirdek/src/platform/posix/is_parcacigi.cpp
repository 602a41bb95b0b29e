// POSIX: thread names.

#include <pthread.h>

#include <string>

#include "platform/os.hpp"

namespace platform::os {

namespace {

// Linux keeps 15 bytes of a thread's name (16 with the terminating zero).
constexpr std::size_t kAzamiAdBoyutu = 15;  // bytes

}  // namespace

void is_parcacigi_adlandir(std::string_view ad) {
  const std::string kisa(ad.substr(0, kAzamiAdBoyutu));
  (void)::pthread_setname_np(::pthread_self(), kisa.c_str());
}

}  // namespace platform::os
