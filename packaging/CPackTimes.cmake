# SPDX-License-Identifier: MIT
# Read by cpack before it packs. CPack's DEB generator stamps every file in
# the package, and the package's own members, with SOURCE_DATE_EPOCH when it
# is set, and with the current time otherwise; the configured release date
# stands in for it when the caller gives none.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_AH_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_AH_SOURCE_DATE_EPOCH}")
endif()
