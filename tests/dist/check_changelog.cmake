# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DCHANGELOG=debian/changelog -DVERSION=x.y -P check_changelog.cmake:
# fails unless the changelog's latest entry is for version VERSION.
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "${CHANGELOG}: no version in its first line: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${VERSION}")
endif()
