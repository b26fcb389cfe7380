#include "io/formats/DelimitedTextFormats.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace korvenda::test;

}
