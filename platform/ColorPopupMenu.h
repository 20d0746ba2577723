#pragma once

#include <QColor>
#include <QMenu>
#include <QStringList>

/**
 * A popup menu of sixteen colours, each drawn as a swatch with its name, and optionally a last
 * item that opens a colour dialog. The chosen colour is SelectedColor; OnSelectColor reports it.
 */
class TColorPopupMenu : public QMenu
{
    Q_OBJECT
public:
    enum TColorPopupLanguage { cpEnglish, cpChinese };

    explicit TColorPopupMenu(QWidget* parent = nullptr);
    ~TColorPopupMenu() override;

    /// Rebuilds the items: tags 0 to 15, then -1 for the colour dialog when DisplayCustom is set.
    void Loaded();

    bool DisplayNames() const { return FDisplayNames; }
    void setDisplayNames(bool value);
    bool DisplayCustom() const { return FDisplayCustom; }
    void setDisplayCustom(bool value);
    TColorPopupLanguage Language() const { return FLanguage; }
    void setLanguage(TColorPopupLanguage language);
    QColor SelectedColor() const { return FSelectedColor; }
    void setSelectedColor(const QColor& color) { FSelectedColor = color; }
    QColor CustomColor() const { return FCustomColor; }
    int ItemHeight() const { return FItemHeight; }

    /// The colour of an item tag (the custom colour for -1).
    QColor colorOfTag(int tag) const;
    /// The name of an item tag in the current language.
    QString nameOfTag(int tag) const;

    static const int kColorCount = 16;

signals:
    void OnSelectColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadNames();
    void itemClicked(int tag);

    int FItemHeight = 16;
    bool FDisplayNames = true;
    bool FDisplayCustom = true;
    QStringList FColorNames;
    TColorPopupLanguage FLanguage = cpChinese;
    QColor FSelectedColor = Qt::black;
    QColor FCustomColor = Qt::black;
};
