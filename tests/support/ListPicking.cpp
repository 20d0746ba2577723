#include "tests/support/ListPicking.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QtTest>

namespace ListPicking {

bool pick(QComboBox* list, int index, By by)
{
    list->setFocus();
    list->showPopup();
    QAbstractItemView* view = list->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return false;
    const QModelIndex item = list->model()->index(index, list->modelColumn(), list->rootModelIndex());
    view->scrollTo(item);
    if (by == By::Mouse) {
        // A release soon after the list opened is taken for the end of the click that opened it.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint at = view->visualRect(item).intersected(view->viewport()->rect()).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    } else {
        // The arrow keys move the list's own cursor; Enter takes its item.
        QTest::keyClick(view, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
    }
    return QTest::qWaitFor([view] { return !view->isVisible(); });
}

} // namespace ListPicking
