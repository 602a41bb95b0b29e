#pragma once

// Stand-ins for the game's Java in tests that start a real process.

#include <filesystem>
#include <string_view>

namespace destek {

// A shell script that writes into its log what it was started with (folder, arguments,
// standard input, session, environment) and one line to standard error, then ends.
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

// A stand-in for the game's Java that stays running, as a game does: it writes its
// process number and its arguments into yedek-java.txt in its working folder (the game
// folder; the file appears whole, by a rename), then waits until it is stopped, two
// minutes at most, so that a test that dies leaves it behind only that long.
inline constexpr std::string_view kBekleyenYedekJava = R"sh(#!/bin/sh
{ echo "pid=$$"; for a in "$@"; do echo "arguman=$a"; done; } > yedek-java.yeni
mv yedek-java.yeni yedek-java.txt
exec sleep 120
)sh";

// Writes the text to the file (creating its folders) and makes it executable; fails
// the test on error.
void calistirilabilir_yaz(const std::filesystem::path& yol, std::string_view icerik);

}  // namespace destek
