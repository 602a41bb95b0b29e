# The maker's site domain, named in the User-Agent of every web request. It defaults
# to the maker's own web host of the download allow-list, which stays a placeholder
# until the publisher sets it.
set(TARVOSEN_SITE_ALAN_ADI "${TARVOSEN_ADRES_YAPIMCI}" CACHE STRING
    "The maker's site domain, as the User-Agent names it")
if(NOT TARVOSEN_SITE_ALAN_ADI MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
  message(FATAL_ERROR "TARVOSEN_SITE_ALAN_ADI: \"${TARVOSEN_SITE_ALAN_ADI}\" is not a host name")
endif()
target_compile_definitions(tarvosen_cekirdek PUBLIC
  TARVOSEN_SITE_ALAN_ADI="${TARVOSEN_SITE_ALAN_ADI}")
