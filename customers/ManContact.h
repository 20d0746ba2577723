#pragma once

#include "customers/logic/Directories.h"
#include "platform/FormBase.h"

#include <optional>

class DbTreeView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;

/**
 * "管理目录": adds, renames, moves and deletes directories, sets the default directory of new customers,
 * the name sorting of the trees and the automatic directory rules. OK when the tree was changed.
 */
class TFManContact : public FormBase
{
    Q_OBJECT
public:
    explicit TFManContact(QWidget* owner = nullptr);
    ~TFManContact() override;

    DbTreeView* tree() const { return m_tree; }
    QTableWidget* ruleGrid() const { return m_rules; }

    // The commands of the buttons and menus.
    void addSiblingClick();
    void addChildClick();
    void renameClick();
    void deleteClick();
    void setDefaultClick();
    void cancelDefaultClick();
    void autoSetupClick();
    void ruleEditClick();
    void ruleDeleteClick();

protected:
    bool canClose() override;
    int closeResult() const override { return m_result; }

private:
    void showDefault();
    void loadRules();
    /// The amount typed, or nothing after telling the user it is no number.
    static std::optional<double> typedAmount(const QString& answer);
    /// Shows the rules again; a rule added or deleted also changes whether automatic moves are on.
    void rulesChanged(bool countChanged);
    void reloadTree();
    void markTreeChanged() { m_result = mrOk; }
    /// A line of text from an input box; false on Cancel.
    bool askAmount(const QString& prompt, const QString& preset, QString* answer);

    DbTreeView* m_tree = nullptr;
    QCheckBox* m_sortByName = nullptr;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_default = nullptr;
    QLabel* m_rulesLabel = nullptr;
    QTableWidget* m_rules = nullptr;
    QVector<Directories::AutoRule> m_ruleRows;
    int m_result = mrCancel;
    bool FAutoSetupChanged = false;
};
