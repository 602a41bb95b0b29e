#pragma once

// A stand-in for the game's Java in tests that start a real process: a shell script
// that writes into its log what it was started with (folder, arguments, standard
// input, session, environment) and one line to standard error, then ends.

#include <filesystem>
#include <string_view>

namespace destek {

inline constexpr std::string_view kYedekJava = R"sh(#!/bin/sh
echo "klasor=$(pwd)"
for a in "$@";
do echo "arguman=$a"; done
echo "girdi=$(readlink /proc/self/fd/0)"
echo "oturum=$(cut -d' ' -f6 /proc/$$/stat) kendi=$$"
[ -n "$ACIK_TANITICI" ] && [ -e /proc/$$/fd/$ACIK_TANITICI ] && echo "sizan-tanitici"
env | sort | sed 's/^/ortam:/'
echo "hata-akisi" >&2
)sh";

// Writes the text to the file (creating its folders) and makes it executable; fails
// the test on error.
void calistirilabilir_yaz(const std::filesystem::path& yol, std::string_view icerik);

}  // namespace destek
