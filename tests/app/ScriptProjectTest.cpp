#include "app/ScriptProject.h"

#include <gtest/gtest.h>

TEST(ScriptProject, ProjectNamesAreRecognisedByAPlainSuffixTest)
{
    for (const char *name : {"p.Kvp", "dir/P.KVP", "pKvp", "old.Kvproject", "OLD.KVPROJECT"})
        EXPECT_TRUE(isProjectFileName(QString::fromUtf8(name))) << name;
    for (const char *name : {"", "a", "p.Kvp.bak", "photos", "p.kv"})
        EXPECT_FALSE(isProjectFileName(QString::fromUtf8(name))) << name;
}
