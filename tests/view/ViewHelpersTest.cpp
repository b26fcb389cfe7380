#include "view/QmvViewHelpers.h"

#include <QContextMenuEvent>
#include <QFormLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QStringListModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(ViewHelpers, ClearLayoutDeletesWidgetsAndNestedLayouts)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QPointer<QLabel> a = new QLabel(QStringLiteral("a"));
    QPointer<QLabel> b = new QLabel(QStringLiteral("b"));
    QPointer<QLabel> inner = new QLabel(QStringLiteral("inner"));
    layout->addWidget(a);
    layout->addSpacing(10);
    layout->addWidget(b);
    auto *nested = new QHBoxLayout;
    QPointer<QObject> nestedGuard = nested;
    nested->addWidget(inner);
    layout->addLayout(nested);
    clearLayout(layout);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(nestedGuard);
}

TEST(ViewHelpers, AlignFormLabels)
{
    QWidget first;
    QWidget second;
    auto *formA = new QFormLayout(&first);
    auto *formB = new QFormLayout(&second);
    auto *labelA = new QLabel;
    labelA->setFixedWidth(80);
    auto *labelB = new QLabel;
    labelB->setMinimumWidth(120);
    auto *fieldA = new QLabel(QStringLiteral("x"));
    formA->addRow(labelA, fieldA);
    formB->addRow(labelB, new QLabel(QStringLiteral("y")));
    formB->addRow(new QLabel(QStringLiteral("nested")), new QHBoxLayout);
    const int fieldWidth = fieldA->minimumWidth();
    alignFormLayoutColumns({formA, formB}, true, false);
    EXPECT_GE(labelA->minimumWidth(), 120);
    EXPECT_EQ(labelA->minimumWidth(), labelB->minimumWidth());
    EXPECT_EQ(fieldA->minimumWidth(), fieldWidth) << "fields keep theirs";
}

namespace {

class Refusing : public QObject
{
public:
    bool event(QEvent *) override
    {
        ++seen;
        return false;
    }
    int seen = 0;
};

} // namespace

TEST(ViewHelpers, EventFilters)
{
    QWidget watched;
    Refusing target;
    EventTypeInterceptor interceptor(&watched, &target, QEvent::User + 7);
    QEvent custom(QEvent::Type(QEvent::User + 7));
    QCoreApplication::sendEvent(&watched, &custom);
    EXPECT_EQ(target.seen, 1) << "the target sees it first and lets it through";

    QListView view;
    QStringListModel model({QStringLiteral("one")});
    view.setModel(&model);
    view.resize(200, 200);
    ItemViewContextEventFilter filter(&view);
    QSignalSpy spy(&filter, &ItemViewContextEventFilter::openContextMenu);
    const QPoint empty(150, 180);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, empty, view.viewport()->mapToGlobal(empty));
    QCoreApplication::sendEvent(&view, &menu);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_FALSE(spy[0][0].value<QModelIndex>().isValid());
    EXPECT_EQ(spy[0][1].toPoint(), view.viewport()->mapToGlobal(empty));
}
