#include "view/cad/ElementIndexMap.h"

#include <gtest/gtest.h>

#include <vector>

using cad::ElementIndexMap;

namespace {

enum Op { Insert, Remove, SelectOnly, Clear };

struct Step
{
    Op op;
    int kind, index;
};

ElementIndexMap run(const std::vector<Step> &steps)
{
    ElementIndexMap elements;
    for (const Step &s : steps) {
        switch (s.op) {
        case Insert: cad::insertElement(elements, s.kind, s.index); break;
        case Remove: cad::removeElement(elements, s.kind, s.index); break;
        case SelectOnly: cad::selectOnlyElement(elements, s.kind, s.index); break;
        case Clear: elements.clear(); break;
        }
    }
    return elements;
}

} // namespace

TEST(CadElementIndexMap, OperationsKeepTheInvariants)
{
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
        ElementIndexMap expected;
        bool single;
    };
    const std::vector<Row> rows{
        {"empty", {}, {}, false},
        {"one", {{Insert, 3, 7}}, {{3, {7}}}, true},
        {"duplicate kept once", {{Insert, 3, 7}, {Insert, 3, 7}}, {{3, {7}}}, true},
        {"insertion order", {{Insert, 1, 5}, {Insert, 1, 2}, {Insert, 1, 9}}, {{1, {5, 2, 9}}}, false},
        {"two kinds", {{Insert, 5, 0}, {Insert, 1, 0}}, {{1, {0}}, {5, {0}}}, false},
        {"remove middle keeps order", {{Insert, 1, 5}, {Insert, 1, 2}, {Insert, 1, 9}, {Remove, 1, 2}},
         {{1, {5, 9}}}, false},
        {"remove last drops the kind", {{Insert, 2, 4}, {Insert, 4, 1}, {Remove, 2, 4}}, {{4, {1}}}, true},
        {"remove only empties", {{Insert, 2, 4}, {Remove, 2, 4}}, {}, false},
        {"remove absent index", {{Insert, 2, 4}, {Remove, 2, 5}}, {{2, {4}}}, true},
        {"remove absent kind", {{Insert, 2, 4}, {Remove, 3, 4}}, {{2, {4}}}, true},
        {"remove from empty", {{Remove, 1, 0}}, {}, false},
        {"select only", {{Insert, 1, 1}, {Insert, 3, 2}, {SelectOnly, 4, 8}}, {{4, {8}}}, true},
        {"clear", {{Insert, 1, 1}, {Clear, 0, 0}}, {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ElementIndexMap elements = run(row.steps);
        EXPECT_EQ(elements, row.expected);
        EXPECT_EQ(elements.empty(), row.expected.empty());
        EXPECT_EQ(cad::isSingleElement(elements), row.single);
    }
}

TEST(CadElementIndexMap, AbsentKindGivesASharedEmptyVector)
{
    ElementIndexMap elements;
    cad::insertElement(elements, 1, 3);
    const std::vector<int> &none = cad::selectedIndicesOfKind(elements, 5);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(elements.count(5), 0u) << "looking up creates no entry";
    EXPECT_EQ(&none, &cad::selectedIndicesOfKind(ElementIndexMap{}, 2));
    EXPECT_EQ(cad::selectedIndicesOfKind(elements, 1), std::vector<int>{3});
}
