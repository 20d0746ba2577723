#include "core/About.h"

#include "core/logic/UnitDM.h"
#include "platform/OpenAddress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <qrencode.h>

QPointer<TFabout> Fabout;

namespace {

struct Contact
{
    const char* name; // object name
    const char* caption;
    const char* text;
    const char* link; // empty when not a link
};

// The maker's contact data.
constexpr Contact kContacts[] = {
    {"lblCompany", "公司名称：", "Orvane软件", ""},
    {"lblHomePage", "公司主页：", "http://www.orvane.cn/", "http://www.orvane.cn/"},
    {"lblEmail", "公司邮箱：", "support@orvane.cn", "mailto:support@orvane.cn"},
    {"lblTel", "支持电话：", "请见公司主页", ""},
    {"lblWeixin", "支持微信：", "orvane-kefu", ""},
};

struct QrPicture
{
    const char* name;
    const char* caption;
    const char* text; // what the code holds
};

constexpr QrPicture kQrPictures[] = {
    {"imgKefu", "技术支持微信", "http://www.orvane.cn/kefu/"},
    {"imgService", "企业服务号", "http://www.orvane.cn/"},
};

/** A link: the palette's link colour, the visited-link colour under the mouse, and a click opens it. */
class LinkLabel : public QLabel
{
public:
    LinkLabel(const QString& text, const QUrl& url, QWidget* parent)
        : QLabel(text, parent)
        , m_url(url)
    {
        setCursor(Qt::PointingHandCursor);
        paint(QPalette::Link);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QLabel::enterEvent(event);
        paint(QPalette::LinkVisited);
    }
    void leaveEvent(QEvent* event) override
    {
        QLabel::leaveEvent(event);
        paint(QPalette::Link);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        OpenAddress::open(m_url);
    }

private:
    void paint(QPalette::ColorRole role)
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, p.color(role));
        setPalette(p);
    }

    QUrl m_url;
};

} // namespace

TFabout::TFabout(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFabout"));
    setWindowTitle(QStringLiteral("关于"));

    auto* product = new QLabel(DM_ADOConn->getSOFTNAME(), this);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    product->setFont(big);
    auto* version = new QLabel(QStringLiteral("版本：") + DM_ADOConn->getVer(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto* contacts = new QGridLayout;
    int row = 0;
    for (const Contact& c : kContacts) {
        contacts->addWidget(new QLabel(QString::fromUtf8(c.caption), this), row, 0);
        QLabel* value = *c.link ? new LinkLabel(QString::fromUtf8(c.text), QUrl(QString::fromUtf8(c.link)), this)
                                : new QLabel(QString::fromUtf8(c.text), this);
        value->setObjectName(QLatin1String(c.name));
        contacts->addWidget(value, row++, 1);
    }

    auto* pictures = new QHBoxLayout;
    for (const QrPicture& q : kQrPictures) {
        auto* column = new QVBoxLayout;
        auto* picture = new QLabel(this);
        picture->setObjectName(QLatin1String(q.name));
        picture->setPixmap(QPixmap::fromImage(qrImage(QString::fromUtf8(q.text), 120)));
        picture->setToolTip(QString::fromUtf8(q.text));
        column->addWidget(picture, 0, Qt::AlignHCenter);
        column->addWidget(new QLabel(QString::fromUtf8(q.caption), this), 0, Qt::AlignHCenter);
        pictures->addLayout(column);
    }

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(product);
    layout->addWidget(version);
    layout->addLayout(contacts);
    layout->addLayout(pictures);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

TFabout::~TFabout() = default;

QImage TFabout::qrImage(const QString& text, int size)
{
    QRcode* code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int quiet = 4; // the white border readers need
    const int modules = code->width + 2 * quiet;
    // Whole pixels per module keep the edges sharp.
    const int cell = std::max(1, size / modules);
    QImage image(modules * cell, modules * cell, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * cell, (y + quiet) * cell, cell, cell, Qt::black);
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}
