# Test images and samples are made by real tools at test time, once per source
# tree, into build/fixtures; every fixture script under tests/fixtures runs
# (make-*.sh), each skipped when its output is newer than the script.
set(VARNIS_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/build/fixtures)

function(varnis_add_fixture_setup)
  add_test(NAME make_fixtures
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fixtures/make-all.sh ${VARNIS_FIXTURES_DIR})
  set_tests_properties(make_fixtures PROPERTIES FIXTURES_SETUP fixtures TIMEOUT 900)
endfunction()

# The fixture folder as a test program sees it: under Wine the Unix root is drive Z:.
if(WIN32)
  string(REPLACE "/" "\\\\" VARNIS_FIXTURES_NATIVE "Z:${VARNIS_FIXTURES_DIR}")
else()
  set(VARNIS_FIXTURES_NATIVE ${VARNIS_FIXTURES_DIR})
endif()
