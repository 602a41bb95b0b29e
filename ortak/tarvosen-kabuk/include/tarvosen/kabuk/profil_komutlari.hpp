#pragma once

// The player-name and settings commands. Each copies the current root's settings,
// applies one change to the copy, writes the whole record to the root's settings file
// and keeps the copy only when the root was not switched meanwhile, then answers the
// status snapshot. They queue on the operation lock in arrival order, so no two
// changes interleave and none overlaps a folder choice.

#include <expected>
#include <functional>
#include <string_view>

#include "tarvosen/cekirdek/ayarlar.hpp"
#include "tarvosen/cekirdek/hata.hpp"
#include "tarvosen/kabuk/durum.hpp"
#include "tarvosen/kabuk/hata.hpp"
#include "tarvosen/kabuk/kabuk.hpp"

namespace kabuk {

// A root switch landed between the copy and the store.
inline constexpr std::string_view kKokDegisti = "Oyun klasörü bu sırada değişti; yeniden dene.";

// One change of the settings copy; a refusal leaves nothing written.
using AyarDegisikligi = std::function<std::expected<void, CekirdekHatasi>(ayarlar::Ayarlar&)>;

// Waits for the operation lock and holds it until the snapshot is built. Refuses
// without a root context (its reason), with a refused change or a refused or failed
// write (as the settings errors read), and with `mesgul` kKokDegisti when the root
// generation moved while the file was written: that file then holds the change, the
// state keeps the new root's settings. On success the state holds what the file holds
// and the settings no longer count as reset.
[[nodiscard]] std::expected<Durum, Hata> ayarlari_degistir(Kabuk& kabuk,
                                                           const AyarDegisikligi& degisiklik);

// Appends a player name and selects it: the name rule, a name already registered in
// any letter case and a ninth name are refused.
[[nodiscard]] std::expected<Durum, Hata> profil_ekle(Kabuk& kabuk, std::string_view ad);
// Selects a registered name (exact letter case).
[[nodiscard]] std::expected<Durum, Hata> profil_sec(Kabuk& kabuk, std::string_view ad);
// Removes a registered name (exact letter case); a selected one hands the selection to
// the first name left, or to none.
[[nodiscard]] std::expected<Durum, Hata> profil_sil(Kabuk& kabuk, std::string_view ad);

// Replaces all the preferences. A set heap size is first held to the current release's
// memory policy and this machine's memory (4096 MB when the system cannot tell), read
// before the lock is asked for; without a ready release it is left to the settings
// rules.
[[nodiscard]] std::expected<Durum, Hata> ayar_kaydet(Kabuk& kabuk, ayarlar::Tercihler tercihler);

}  // namespace kabuk
