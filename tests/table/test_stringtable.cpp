#include "table/StringTable.h"
#include <gtest/gtest.h>
TEST(StringTable, Builds) { EXPECT_EQ(TStringTable(2).RowCount(), 2); }
