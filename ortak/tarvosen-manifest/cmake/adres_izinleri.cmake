# Host names of the download allow-list, fixed at build time. Each defaults to the
# public host its entry serves; the maker's own web host stays a placeholder under
# the reserved .invalid domain until the publisher sets it.
set(TARVOSEN_ADRES_GITHUB "github.com" CACHE STRING
    "Code host: Java runtime releases, below their fixed path")
set(TARVOSEN_ADRES_GITHUB_VARLIK_1 "objects.githubusercontent.com" CACHE STRING
    "First release-asset host of the code host (redirect targets only)")
set(TARVOSEN_ADRES_GITHUB_VARLIK_2 "release-assets.githubusercontent.com" CACHE STRING
    "Second release-asset host of the code host (redirect targets only)")
set(TARVOSEN_ADRES_YAPIMCI "tarvosen.invalid" CACHE STRING
    "The maker's own web host: launcher files, below their fixed path")
set(TARVOSEN_ADRES_MODRINTH "cdn.modrinth.com" CACHE STRING "Mod file host")
set(TARVOSEN_ADRES_FABRIC_MAVEN "maven.fabricmc.net" CACHE STRING
    "Maven host of the loader and its libraries")
set(TARVOSEN_ADRES_OYUN_META "piston-meta.mojang.com" CACHE STRING "Game metadata host")
set(TARVOSEN_ADRES_OYUN_VERI "piston-data.mojang.com" CACHE STRING "Game data host")
set(TARVOSEN_ADRES_OYUN_KUTUPHANE "libraries.minecraft.net" CACHE STRING "Game library host")
set(TARVOSEN_ADRES_OYUN_VARLIK "resources.download.minecraft.net" CACHE STRING
    "Game asset-object host")

# A host is compared byte for byte with the parser's lower-cased host, so a setting
# with upper case, a port, a trailing dot or an all-digit last label (read as an
# IPv4 address) would silently never match: refuse it here.
foreach(ayar IN ITEMS GITHUB GITHUB_VARLIK_1 GITHUB_VARLIK_2 YAPIMCI MODRINTH FABRIC_MAVEN
                      OYUN_META OYUN_VERI OYUN_KUTUPHANE OYUN_VARLIK)
  set(deger "${TARVOSEN_ADRES_${ayar}}")
  if(NOT deger MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"
     OR NOT deger MATCHES "[a-z][a-z0-9-]*$")
    message(FATAL_ERROR "TARVOSEN_ADRES_${ayar}: \"${deger}\" is not a lower-case host name")
  endif()
  target_compile_definitions(tarvosen_manifest PRIVATE TARVOSEN_ADRES_${ayar}="${deger}")
endforeach()
