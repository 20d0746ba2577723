// The reference window of bench_desktop: a Qt program that shows one small dialog with Chinese text (as the login
// does) and does nothing else, so that the start of a bare Qt process on the same X server is measured beside ours.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog window;
    window.setWindowTitle(QStringLiteral("空白窗口"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("用户名称")));
    layout->addWidget(new QLineEdit);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"));
    ok->setDefault(true);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    window.show();
    return app.exec();
}
