#include "common/dm_fixture.h"

#include <gtest/gtest.h>

TEST(PcdsqlSmoke, InsertAndRead)
{
    dmtest::DmFixture dm;
    auto sql = dm.sql();
    ASSERT_EQ(sql->Execute("SELECT USER_ID FROM DOCSADM.PEOPLE"), 0) << sql->ErrorText().toStdString();
    EXPECT_EQ(sql->RowsReturned(), 1);
    EXPECT_EQ(sql->ColumnValue(1).toString(), "OPERATOR");
}
