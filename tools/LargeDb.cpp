/*
 * Fills a copy of the empty database with made-up shop data that follows from the seed, the
 * options and the last day. One Generator first plans goods and customers in memory. History,
 * sales, messages and calls are then written and stamp totals and latest dates on those plans, and
 * purchases work out stock and cost from the sales. Customers and goods are written after that, so
 * the order of steps in run() matters. Rows refer to customers, goods and directories by vector
 * index plus one. A failed statement travels as a thrown Failure, which generate() turns into its
 * error text.
 */
#include "tools/LargeDb.h"

#include "core/logic/Money.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/Pinyin.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/logic/BuyCost.h"
#include "tools/LargeDbData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace LargeDb {

namespace {

using namespace LargeDbData;

// generate() opens, fetches and closes the database under this one connection name.
const QString kConnection = QStringLiteral("LargeDbGenerator");
// Rows that reference a day after today (next contacts, yearly reminders) stay within this many days.
constexpr int kFutureDays = 400;
// Times of day run from 0 to kDaySeconds - 1. makePurchases also joins day and second into one
// number with it, so that sales and purchases can be compared.
constexpr int kDaySeconds = 24 * 3600;
// Directories named after cities take the first cities of the list.
constexpr int kDirectoryCities = 12;
// LOGFLAG of a top-up in the member card's log.
constexpr int kTopUpLogFlag = 1;

// Thrown when a statement cannot be prepared or run. It leaves run() in the middle of a step with
// the transaction still open; generate() catches it and deletes the unfinished file.
struct Failure
{
    QString text;
};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Splits one of the space-separated lists of the data tables. An empty text gives an empty list,
// which makeDirectories takes as no level below; the random picks need at least one word.
QStringList words(const char* text)
{
    return u8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// An empty QString that is not null. Qt binds a null QString as SQL NULL, so the difference
// reaches the database.
const QString& emptyText()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

// A text column: empty rather than null, as the windows write them.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(emptyText()) : QVariant(value);
}

// An invalid QVariant, which Qt binds as SQL NULL.
QVariant nullValue()
{
    return QVariant();
}

// Both arguments are evaluated before the call, so value must be computable even when present is
// false. Callers whose day may be -1 therefore clamp it before asking Days for its text.
QVariant maybe(bool present, const QVariant& value)
{
    return present ? value : QVariant();
}

/** Seeded numbers; each table draws from a stream of its own so that tables do not shift each other. */
class Rng
{
public:
    // Seed and stream are mixed before they reach the engine, so that neighbouring pairs, such as
    // seed 1 with stream 2 and seed 1 with stream 3, start unrelated sequences.
    Rng(quint64 seed, quint64 stream)
        : m_engine(mix(seed + stream * 0x9E3779B97F4A7C15ULL))
    { }

    // The draws below are made by hand from the engine's raw numbers. The C++ standard fixes the
    // output of mt19937_64 but not that of its distributions, which may differ between libraries
    // for the same seed.
    quint64 next() { return m_engine(); }
    // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so such a call does not
    // move the stream on.
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    // Both ends are included: range(1, 6) is 1 + below(6).
    int range(int low, int high) { return low + below(high - low + 1); }
    // Takes the top 53 bits, as many as a double holds, and scales them to 0 up to but not
    // including 1. Callers rely on that: 1.0 - unit() is above 0 and has a finite logarithm.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    bool chance(double p) { return unit() < p; }

    // The list must not be empty: below(0) gives 0, and there would be no entry to return.
    template<class T> const T& pick(std::span<const T> items) { return items[below(int(items.size()))]; }
    QString pickText(std::span<const char* const> items) { return u8(pick(items)); }
    const QString& pickOf(const QStringList& items) { return items[below(int(items.size()))]; }
    // Takes one weight after another off the drawn number until the rest fits. With weights 5, 3
    // and 2 a draw of 6 leaves 1 after the first entry, which is below 3, so the second is taken.
    // The last entry is returned when the weights sum to zero.
    QString pickWeighted(std::span<const Weighted> items)
    {
        int total = 0;
        for (const Weighted& w : items)
            total += w.weight;
        int x = below(total);
        for (const Weighted& w : items) {
            if (x < w.weight)
                return u8(w.text);
            x -= w.weight;
        }
        return u8(items.back().text);
    }
    // Leading zeros are kept, since the results are parts of numbers stored as text.
    QString digits(int count)
    {
        QString out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out += QLatin1Char(char('0' + below(10)));
        return out;
    }

private:
    // Spreads a change of one input bit over the whole word. The steps lose no information, so two
    // different inputs have two different outputs.
    static quint64 mix(quint64 x)
    {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }

    std::mt19937_64 m_engine;
};

/** Picks an index by weight, optionally among the first n entries only. */
class WeightedIndex
{
public:
    // Stores running sums instead of weights, so that a pick is one binary search. A negative
    // weight counts as zero.
    void add(double weight) { m_sums.push_back((m_sums.empty() ? 0.0 : m_sums.back()) + std::max(0.0, weight)); }
    int size() const { return int(m_sums.size()); }
    int pick(Rng& rng) const { return pickAmong(rng, size()); }
    // Finds the first of the first n sums that lies above the draw. Weights 2, 0 and 3 give the
    // sums 2, 2 and 5: a draw of 2.0 goes to the third entry, and the second is not chosen because
    // its sum does not rise. n must be from 1 to size().
    int pickAmong(Rng& rng, int n) const
    {
        const double x = rng.unit() * m_sums[n - 1];
        const auto it = std::upper_bound(m_sums.begin(), m_sums.begin() + n, x);
        // Rounding can lift the draw to the last sum, and weights that are all zero leave it
        // there. The search then ends past the range, and the last entry is taken.
        return std::min(int(it - m_sums.begin()), n - 1);
    }

private:
    std::vector<double> m_sums;
};

/** The days of the generated years as the database writes them, and the shape of activity over them. */
class Days
{
public:
    // The last day is today, and the first is the day after the same date that many years earlier.
    // Today 2024-06-30 and one year give 2023-07-01 to 2024-06-30, which is 366 days because of
    // the leap day.
    Days(const QDate& today, int years)
        : m_first(today.addYears(-years).addDays(1))
        , m_count(int(m_first.daysTo(today)) + 1)
    {
        // The texts are made once and then looked up by index, with kFutureDays more than the
        // activity itself needs. A day outside 0 to count() + kFutureDays - 1 has no text.
        for (int day = 0; day < m_count + kFutureDays; ++day)
            m_text.append(m_first.addDays(day).toString(QStringLiteral("yyyy-MM-dd")));
    }

    int count() const { return m_count; }
    int last() const { return m_count - 1; }
    QDate date(int day) const { return m_first.addDays(day); }
    // The inverse of date(). A date after the last day gives an index beyond last(), which still
    // has a text within kFutureDays.
    int dayOf(const QDate& date) const { return int(m_first.daysTo(date)); }
    QString midnight(int day) const { return m_text[day] + QStringLiteral(" 00:00:00"); }
    // seconds must be from 0 to 86,399, or the hour would reach 24. 54,321 seconds print as
    // 15:05:21.
    QString stamp(int day, int seconds) const
    {
        return m_text[day] + QString::asprintf(" %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    // The day without dashes, such as 20240305, which starts the sale and purchase numbers.
    QString compact(int day) const { return QString(m_text[day]).remove(QLatin1Char('-')); }

    // A business that grows: three times as busy at the end as at the start.
    int growing(Rng& rng) const
    {
        // A draw of 0.5 gives t = 0.618, so half of the activity falls in the last 38 percent of
        // the days. The clamp below keeps rounding at the upper end from reaching count().
        const double u = rng.unit();
        const double t = (-1.0 + std::sqrt(1.0 + 8.0 * u)) / 4.0 * 2.0; // inverse of the density 1 + 2t
        return std::clamp(int(t * m_count), 0, m_count - 1);
    }

    // Opening hours, busiest in the afternoon.
    static int shopSecond(Rng& rng)
    {
        // The mean of two draws forms a triangle from 8:30 to 21:30 with its peak at 15:00, so the
        // result lies well inside the day.
        const double a = rng.unit();
        const double b = rng.unit();
        return 8 * 3600 + 1800 + int(13 * 3600 * (a + b) / 2);
    }

private:
    QDate m_first;
    int m_count;
    QStringList m_text;
};

/** One prepared insert of a table. */
class Inserter
{
public:
    // Prepares the statement at once, so a wrong table or column name fails before a row is made.
    // The same statement then serves the rows, which saves parsing the SQL again.
    Inserter(const QSqlDatabase& db, const QString& table, const QStringList& columns)
        : m_query(db)
        , m_table(table)
        , m_columns(int(columns.size()))
    {
        QStringList marks;
        for (int i = 0; i < m_columns; ++i)
            marks.append(QStringLiteral("?"));
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!m_query.prepare(sql))
            throw Failure {table + QStringLiteral(": ") + m_query.lastError().text()};
    }

    // Values go in by position, in the order of the columns given to the constructor. Their count
    // is checked by Q_ASSERT, so not in builds without assertions. A row that fails ends the whole
    // run, with the table's name in the text.
    void insert(const QVariantList& values)
    {
        Q_ASSERT(values.size() == m_columns);
        for (int i = 0; i < m_columns; ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec())
            throw Failure {m_table + QStringLiteral(": ") + m_query.lastError().text()};
        ++m_rows;
    }

    int rows() const { return m_rows; }

private:
    QSqlQuery m_query;
    QString m_table;
    int m_columns;
    int m_rows = 0;
};

// A node of the customer tree. Its id is its position in m_directories plus one.
struct Directory
{
    int id = 0;
    int parent = 0;
    QString name;
    int branch = 0; // index of the top-level directory
    int city = -1; // the city a directory is named after
};

// A planned customer, kept in memory until writeCustomers. Its CustomId is its index in
// m_customers plus one. The activity steps refer to it by that index, copy names and numbers into
// their rows and update the stamps at the end of the struct.
struct Customer
{
    // Id of the customer's directory, so one more than its index in m_directories.
    int node = 0;
    int day = 0; // registration
    int city = 0;
    QString surname;
    QString name;
    QString sex;
    // Empty when the customer has no mobile number. Two customers can share one number, so it does
    // not identify a customer.
    QString mobile;
    QString carrier;
    QString areaCode;
    QString landline; // local number
    QString company;
    // 无 stands for no member card. 充值扣款 is the prepaid card, the kind that gets a balance and
    // top-ups.
    QString card = QStringLiteral("无");
    // 0 pays the shop price, 1 the wholesale price and 2 the key account price. makeSales chooses
    // the price by it and gives buyers of type 1 larger quantities.
    int priceType = 0;
    // Invalid when not known; the two reminder fields below are filled for a valid date.
    QDate birth;
    QString birthRemind;
    // 0 stands for no lead of its own; the birthday event then takes a default.
    int birthLead = 0;
    // -1 without a service period. Otherwise it is 365 days after the registration and can lie
    // after the last day of activity.
    int serviceEnd = -1; // day of the end of a service period

    // Stamped by the activity, as the windows and the sending do.
    QString lastTrace;
    QString lastSms;
    QString lastSale;
    double nowPoint = 0;
    double totalPoint = 0;
};

// A planned item of the catalogue, whose GoodsLibId is its index in m_goods plus one. planGoods
// sets the fixed part, makeSales adds up sold and lastSaleDay, makePurchases replaces the cost and
// sets the last three fields, and writeGoods stores the result.
struct Goods
{
    int type = 0;
    QString no;
    QString name;
    QString size;
    QString unit;
    QString bar;
    double price = 0;
    double wholesale = 0;
    double keyAccount = 0;
    // 0 stands for an unknown cost; a sale with such goods is marked as having no known profit.
    double cost = 0;
    double point = 0;
    int beginDay = 0;
    double sold = 0;
    // -1 until the first sale, so it cannot be used as a day without a test.
    int lastSaleDay = -1;
    // Set when purchases took the goods in: the stock, cost and last purchase price they left.
    bool bought = false;
    double stock = 0;
    double lastPrice = 0;
};

// The time of one planned row and its place in the unsorted plan. Rows are drawn in one order and
// written in time order, and index leads back to the data drawn with them. It also breaks ties, so
// that two rows of the same second come out in a fixed order.
struct Moment
{
    int day;
    int second;
    int index;
    bool operator<(const Moment& other) const
    {
        return std::tie(day, second, index) < std::tie(other.day, other.second, other.index);
    }
};

// Keeps the later of two stamps. Comparing text is enough, since yyyy-MM-dd HH:mm:ss sorts in time
// order. An empty candidate leaves a set stamp as it is.
void raise(QString& stamp, const QString& candidate)
{
    if (stamp.isEmpty() || candidate > stamp)
        stamp = candidate;
}

// Holds the plans and writes the tables from them. One object serves one run(), as the steps
// append to the plans and count their ids on from there.
class Generator
{
public:
    Generator(const QSqlDatabase& db, const Options& options, const Progress& progress)
        : m_db(db)
        , m_options(options)
        , m_counts(countsFor(options.scale))
        , m_days(options.today.isValid() ? options.today : Clock::today(), options.years)
        , m_progress(progress)
    { }

    // Goods and customers are planned before the steps that pick from them. Customers are written
    // after the history, sales, messages and calls that stamp them, and goods after the purchases,
    // which need the sold quantities. Sales store the planned cost, which the purchases then
    // replace, so those two cannot be swapped either. RecordIDS comes last because it takes the
    // final event number.
    void run()
    {
        step(QStringLiteral("S_ClassType"), [this] { makeDirectories(); });
        step(QStringLiteral("shop, users, customer types"), [this] { makeShop(); });
        step(QStringLiteral("S_GoodsType, goods plan"), [this] { planGoods(); });
        step(QStringLiteral("customer plan"), [this] { planCustomers(); });
        step(QStringLiteral("S_CustomHistory, Events"), [this] { makeHistory(); });
        step(QStringLiteral("S_SaleMaster, S_SaleSlave, S_RECIEVELIST, fees"), [this] { makeSales(); });
        step(QStringLiteral("S_GoodsProvider, S_BuyMaster, S_BuySlave, S_BUYPAYLIST"), [this] { makePurchases(); });
        step(QStringLiteral("S_PayoutType, S_PayoutList, S_IncomeList"), [this] { makeExpenses(); });
        step(QStringLiteral("S_SmsLog"), [this] { makeSentMessages(); });
        step(QStringLiteral("S_TelRecord"), [this] { makeCalls(); });
        step(QStringLiteral("S_CustomInfo, Events, S_MONEYLOG2"), [this] { writeCustomers(); });
        step(QStringLiteral("S_GoodsLib"), [this] { writeGoods(); });
        step(QStringLiteral("RecordIDS"), [this] { writeRecordIds(); });
    }

private:
    // Puts each step in one transaction, since SQLite would otherwise commit after each row. When
    // work() throws, COMMIT is skipped and nothing is rolled back, because generate() drops the
    // whole file.
    template<class F> void step(const QString& what, F work)
    {
        QElapsedTimer timer;
        timer.start();
        exec(QStringLiteral("BEGIN"));
        work();
        exec(QStringLiteral("COMMIT"));
        if (m_progress)
            m_progress(QStringLiteral("%1: %2 s").arg(what).arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    }

    // Runs a single statement and throws a Failure with its SQL when it does not succeed.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QString error;
        if (!Db::exec(m_db, sql, values, &error))
            throw Failure {sql + QStringLiteral(": ") + error};
    }

    const City& city(int index) const { return kCities[size_t(index)]; }

    // --- Directories -------------------------------------------------------------------------------------

    QStringList expand(const char* list) const
    {
        // The mark *city stands for a level of directories named after the first kDirectoryCities
        // cities. Other texts are plain word lists.
        if (qstrcmp(list, "*city") != 0)
            return words(list);
        QStringList names;
        for (int i = 0; i < kDirectoryCities; ++i)
            names.append(u8(kCities[size_t(i)].name));
        return names;
    }

    // Gives the index of the city a directory is named after, or -1. It searches the same first
    // cities that expand() uses, so the index fits kCities.
    int cityNamed(const QString& name) const
    {
        for (int i = 0; i < kDirectoryCities; ++i) {
            if (name == u8(kCities[size_t(i)].name))
                return i;
        }
        return -1;
    }

    void makeDirectories()
    {
        // The second number selects this step's stream. Changing it, or the order of the draws
        // below, changes the rows that a given seed makes.
        Rng rng(m_options.seed, 1);
        // The shop's own tree in place of the directory a new book starts with.
        Db::exec(m_db, QStringLiteral("delete from S_ClassType"));
        Inserter insert(m_db, QStringLiteral("S_ClassType"), {"ClassId", "NodeName", "prentId"});
        // Numbers the directories from 1 in the order they are added and appends them to
        // m_directories in that order, so that id - 1 is the index. The row is written at once, a
        // parent before its children.
        const auto add = [&](const QString& name, int parent, int branch, int city) {
            Directory d;
            d.id = int(m_directories.size()) + 1;
            d.parent = parent == 0 ? d.id : parent; // a top-level directory is its own parent
            d.name = name;
            d.branch = branch;
            d.city = city;
            m_directories.push_back(d);
            insert.insert({d.id, name, d.parent});
            return d.id;
        };
        for (int branch = 0; branch < int(kDirectories.size()); ++branch) {
            const LargeDbData::Directory& dir = kDirectories[size_t(branch)];
            const int top = add(u8(dir.name), 0, branch, -1);
            const QStringList children = expand(dir.children);
            const QStringList grandChildren = expand(dir.grandChildren);
            std::vector<int> leaves;
            std::vector<int> middles;
            for (const QString& child : children) {
                const int childCity = cityNamed(child);
                const int id = add(child, top, branch, childCity);
                // Without a third level the children themselves are the leaves.
                if (grandChildren.isEmpty()) {
                    leaves.push_back(id);
                    continue;
                }
                middles.push_back(id);
                for (const QString& grandChild : grandChildren) {
                    const int grandCity = cityNamed(grandChild);
                    // A directory not named after a city takes the city of the one above it, so
                    // that its customers live there.
                    leaves.push_back(add(grandChild, id, branch, grandCity >= 0 ? grandCity : childCity));
                }
            }
            if (leaves.empty())
                leaves.push_back(top);
            // Most customers sit in the leaves, a few were left in the directories above them.
            m_directoryWeights.resize(m_directories.size(), 0.0);
            // A weight of 10 over four leaves gives each one 2.3 times a factor from 0.2 to 1.8,
            // so 0.46 to 4.14. The top directory keeps the weight 0 unless it is itself the leaf.
            const double share = dir.weight;
            for (int id : leaves)
                m_directoryWeights[size_t(id - 1)] = share * 0.92 * rng.between(0.2, 1.8) / double(leaves.size());
            for (int id : middles)
                m_directoryWeights[size_t(id - 1)] = share * 0.08 / double(middles.size());
        }
        // Added in the order of the ids, so that a pick plus one is a directory id.
        for (double w : m_directoryWeights)
            m_directoryPick.add(w);
    }

    // Name of the top-level directory above a node. planCustomers and writeCustomers compare it
    // with fixed texts, which have to match the names in kDirectories.
    QString branchOf(int node) const { return u8(kDirectories[size_t(m_directories[size_t(node - 1)].branch)].name); }
    const QString& nodeName(int node) const { return m_directories[size_t(node - 1)].name; }

    // --- Shop, users and customer types -------------------------------------------------------------------

    void makeShop()
    {
        Rng rng(m_options.seed, 2);
        // Taken from the cities that directories can be named after. The shop, and more than half
        // of the customers whose directory and company set no city, belong to it.
        m_homeCity = rng.below(kDirectoryCities);
        m_shopName = rng.pickText(kCompanyBrands) + QStringLiteral("商贸");
        m_shopTel = QString::fromLatin1(city(m_homeCity).areaCode) + QLatin1Char('-') + localNumber(rng, m_homeCity);
        // This is an update, so the starting database must already hold the row. Without one
        // nothing would be stored, and SQLite would report no error.
        exec(QStringLiteral("update S_CompanyName set CompanyName = ?, CompanyAddress = ?, CompanyTel = ?"),
            {m_shopName, address(rng, m_homeCity), m_shopTel});
        Inserter users(m_db, QStringLiteral("S_User"), {"user_name", "user_Pass"});
        for (const char* name : kStaff) {
            // 管理员 gets no row from this program, though the staff picks of other tables can still
            // name it.
            if (u8(name) != QStringLiteral("管理员"))
                users.insert({u8(name), emptyText()});
        }
        Inserter types(m_db, QStringLiteral("S_CustomType"), {"CustomType", "fee", "remark"});
        for (const char* type : kCustomTypes)
            types.insert({u8(type), 0.0, emptyText()});
    }

    // Each draw in a statement of its own: the order of operands is not fixed, the order of statements is.
    QString localNumber(Rng& rng, int cityIndex) const
    {
        // The first digit is 2 to 8, and localDigits - 1 more follow: a city with eight local
        // digits gets one plus seven.
        QString number = QString::number(rng.range(2, 8));
        number += rng.digits(city(cityIndex).localDigits - 1);
        return number;
    }

    QString address(Rng& rng, int cityIndex) const
    {
        const City& c = city(cityIndex);
        QString text = u8(c.name) + QStringLiteral("市");
        text += rng.pickOf(words(c.districts));
        text += rng.pickText(kRoads);
        text += QString::number(rng.range(1, 388)) + QStringLiteral("号");
        if (rng.chance(0.5)) {
            text += rng.pickText(kBuildings);
            text += QString::number(rng.range(1, 28)) + QStringLiteral("楼");
            // Floor and room are joined into one number: floor 12 and room 5 give 1205室.
            const int floor = rng.range(1, 28);
            text += QString::number(floor * 100 + rng.range(1, 20)) + QStringLiteral("室");
        }
        return text;
    }

    // --- Goods -----------------------------------------------------------------------------------------

    void planGoods()
    {
        Rng rng(m_options.seed, 3);
        Inserter types(m_db, QStringLiteral("S_GoodsType"), {"GoodsTypeId", "TypeNo", "TypeName", "PARENTID"});
        // A goods type as written to the table, with a pointer to the data that goods of this type
        // are made from.
        struct Kind
        {
            int type;
            QString typeNo;
            const GoodsKind* plan;
        };
        std::vector<Kind> kinds;
        int typeId = 0;
        for (int g = 0; g < int(kGoodsGroups.size()); ++g) {
            const GoodsGroup& group = kGoodsGroups[size_t(g)];
            const int top = ++typeId;
            // Numbers follow the tree: the third kind of the second group is 0203, and the seventh
            // item made for it is 02030007.
            const QString topNo = QString::asprintf("%02d", g + 1);
            types.insert({top, topNo, u8(group.type), 0});
            for (int k = 0; k < int(group.kinds.size()); ++k) {
                const int id = ++typeId;
                const QString no = topNo + QString::asprintf("%02d", k + 1);
                types.insert({id, no, u8(group.kinds[size_t(k)].type), top});
                kinds.push_back({id, no, &group.kinds[size_t(k)]});
            }
        }

        const int wanted = qMax(1, m_options.goods);
        QSet<QString> names;
        std::vector<int> serial(kinds.size(), 0);
        QSet<QString> bars;
        int clashes = 0;
        // Draws until enough different goods exist. Name and size together tell them apart, so the
        // same name may come back in another size.
        while (int(m_goods.size()) < wanted) {
            const Kind& kind = kinds[size_t(rng.below(int(kinds.size())))];
            Goods g;
            g.type = kind.type;
            g.name = rng.pickText(kGoodsBrands);
            g.name += rng.pickOf(words(kind.plan->products));
            g.size = rng.pickOf(words(kind.plan->sizes));
            // The hundredth clash in a row is kept, with the number of goods made so far added to
            // its size, such as -2000. That number grows with each item, so the loop also ends for
            // a catalogue larger than the possible names.
            if (names.contains(g.name + g.size)) {
                // A catalogue larger than the names can make numbers its sizes.
                if (++clashes < 100)
                    continue;
                g.size += QStringLiteral("-%1").arg(m_goods.size());
            }
            clashes = 0;
            names.insert(g.name + g.size);
            g.unit = rng.pickOf(words(kind.plan->units));
            // Spread evenly over the logarithm: between 10 and 1000, as many goods fall in 10 to
            // 100 as in 100 to 1000. The lowest price must be above 0. A raw 137 becomes 138 or
            // 139, and a raw 12.34 becomes 12.3.
            const double raw = std::exp(rng.between(std::log(kind.plan->lowPrice), std::log(kind.plan->highPrice)));
            // Shop prices: tenths under 20, whole numbers ending in 8, 9 or 0 above.
            g.price = raw < 20 ? std::round(raw * 10) / 10 : std::floor(raw / 10) * 10 + (rng.chance(0.5) ? 8 : 9);
            g.wholesale = SSWR(g.price * 0.88);
            g.keyAccount = SSWR(g.price * 0.8);
            // Two in a hundred have no known cost, stored as 0. The others cost 50 to 78 percent
            // of the price, so even the key account price of 80 percent leaves a margin.
            g.cost = rng.chance(0.02) ? 0.0 : SSWR(g.price * rng.between(0.5, 0.78));
            // One point for each full 10 of the price: 138 gives 13. Goods under 10 give none.
            g.point = g.price >= 10 ? std::floor(g.price / 10) : 0;
            // kind refers into kinds, so the pointer difference is its index; kinds must not grow
            // inside this loop. Each kind numbers its goods from 1.
            g.no = kind.typeNo + QString::asprintf("%04d", ++serial[size_t(&kind - kinds.data())]);
            // The set holds the twelve digits before the check digit. The check digit follows from
            // them, so different bodies are enough for different barcodes.
            do {
                g.bar = QStringLiteral("69") + rng.digits(10);
            } while (bars.contains(g.bar));
            bars.insert(g.bar);
            g.bar += ean13Check(g.bar);
            // 85 percent of the goods start within the first 60 days, so that early sales have
            // something to pick. The rest start on a day anywhere in the range.
            g.beginDay = rng.chance(0.85) ? rng.below(60) : rng.below(m_days.count());
            m_goods.push_back(g);
        }
        // Popularity: a few goods sell a lot, most sell now and then, and cheap goods more often than dear ones.
        std::vector<int> rank(m_goods.size());
        for (int i = 0; i < int(rank.size()); ++i)
            rank[size_t(i)] = i;
        // A Fisher-Yates shuffle of the ranks, so that popularity does not follow the order in
        // which the goods were made.
        for (int i = int(rank.size()) - 1; i > 0; --i)
            std::swap(rank[size_t(i)], rank[size_t(rng.below(i + 1))]);
        // At a price of 50, rank 0 weighs 1 / 8 / 2 = 0.0625 and rank 92 weighs 1 / 100 / 2 =
        // 0.005. The added 8 softens the lead of the first few ranks.
        for (int i = 0; i < int(m_goods.size()); ++i)
            m_goodsPick.add(1.0 / (rank[size_t(i)] + 8.0) / (1.0 + m_goods[size_t(i)].price / 50.0));
    }

    // Check digit of an EAN-13 code: digits count once and three times in turn. 690123456789 sums
    // to 128, and 2 more make a multiple of 10. The outer modulo turns a result of 10 into 0.
    static QString ean13Check(const QString& twelve)
    {
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (twelve[i].unicode() - '0') * (i % 2 == 0 ? 1 : 3);
        return QString::number((10 - sum % 10) % 10);
    }

    void writeGoods()
    {
        Rng rng(m_options.seed, 4);
        Inserter insert(m_db, QStringLiteral("S_GoodsLib"),
            {"GoodsLibId", "GoodsTypeId", "GoodsNo", "GoodsName", "GoodsBar", "GoodsUnit", "GoodsPrice", "GoodsStock",
                "BuyNowPrice", "LastPrice", "SaleAmount", "BeginUpDate", "GoodsPoint", "DaySale", "riskyStock",
                "GoodsRemark", "StrDef1", "StrDef2", "StrDef3", "IntDef1", "RealDef1", "LastSaleDate", "GOODSPY"});
        for (int i = 0; i < int(m_goods.size()); ++i) {
            const Goods& g = m_goods[size_t(i)];
            QString place;
            if (rng.chance(0.3)) {
                place = QStringLiteral("%1区").arg(QChar(u'A' + rng.below(6)));
                place += QStringLiteral("%1号货架").arg(rng.range(1, 20));
            }
            static const int risky[] = {5, 10, 20};
            double stock = rng.range(0, 300);
            double lastPrice = g.cost > 0 ? SSWR(g.cost * rng.between(0.97, 1.03)) : 0.0;
            // Goods that were bought carry the stock and last price that makePurchases worked out,
            // so the values drawn above apply to goods without a purchase.
            if (g.bought) {
                stock = g.stock;
                lastPrice = g.lastPrice;
            }
            const double warning = rng.chance(0.5) ? risky[rng.below(3)] : 0.0;
            // Two prices sit in columns with other names: wholesale in RealDef1 and key account in
            // DaySale. The last sale day is clamped to 0 because midnight() also runs for goods
            // without a sale, for which maybe() then gives NULL.
            insert.insert({i + 1, g.type, g.no, g.name, g.bar, g.unit, g.price, stock, g.cost, lastPrice, g.sold,
                m_days.midnight(g.beginDay), g.point, g.keyAccount, warning, text({}), g.size, text({}), text(place), 2,
                g.wholesale, maybe(g.lastSaleDay >= 0, m_days.midnight(std::max(0, g.lastSaleDay))),
                transGB2PY(g.name)});
        }
        report(QStringLiteral("S_GoodsLib"), insert.rows());
    }

    // Draws again, up to five times, while the item starts after the given day. The limit matters
    // for the early days, when few goods have started; the last draw is then taken as it is.
    int pickGoods(Rng& rng, int day) const
    {
        int index = m_goodsPick.pick(rng);
        for (int tries = 0; tries < 5 && m_goods[size_t(index)].beginDay > day; ++tries)
            index = m_goodsPick.pick(rng);
        return index;
    }

    // --- Customers ---------------------------------------------------------------------------------------

    QString mobileNumber(Rng& rng)
    {
        // m_mobiles covers customers, second phones, messages and calls. A number drawn for a
        // stranger is therefore not the number of a planned customer.
        QString number;
        do {
            number = rng.pickWeighted(kMobilePrefixes);
            number += rng.digits(8);
        } while (m_mobiles.contains(number));
        m_mobiles.insert(number);
        return number;
    }

    int pickCity(Rng& rng, int directoryCity)
    {
        // A directory named after a city settles the matter without a draw.
        if (directoryCity >= 0)
            return directoryCity;
        if (rng.chance(0.55))
            return m_homeCity;
        // Farther cities are less likely: the first of the list are the big trading cities.
        const int n = int(kCities.size());
        // The product of two draws leans to the start of the list: about 85 percent of these picks
        // fall in its first half.
        const double a = rng.unit();
        return std::min(n - 1, int(n * a * rng.unit()));
    }

    void planCustomers()
    {
        Rng rng(m_options.seed, 5);
        // countsFor gives at least 2: the walk-in customer and one more.
        const int total = m_counts.customers;
        m_customers.reserve(size_t(total));

        // The walk-in customer of the quick sale comes first.
        Customer walkIn;
        // Index 0 and so CustomId 1. makeSales names this customer directly, and its activity
        // weight of 0 keeps pickCustomer away from it.
        walkIn.node = 1;
        walkIn.name = QStringLiteral("散客");
        walkIn.surname = walkIn.name;
        walkIn.sex = QStringLiteral("未知");
        walkIn.city = m_homeCity;
        m_customers.push_back(walkIn);

        // A tenth came in with the import on the first day, the rest registered as the shop grew.
        std::vector<int> days(static_cast<size_t>(total - 1));
        // The imported customers keep the day 0 that the vector starts with. There is at least
        // one, so that a customer besides the walk-in exists on the first day.
        const size_t imported = std::max<size_t>(1, days.size() / 10);
        for (size_t i = imported; i < days.size(); ++i)
            days[i] = m_days.growing(rng);
        // Customers are appended in this order, and m_registered relies on them standing in the
        // order of their registration.
        std::sort(days.begin(), days.end());

        // Companies: a pool shared by their contacts, some with many.
        const int companyCount = std::max(1, total / 7);
        QStringList companies;
        std::vector<int> companyCity;
        WeightedIndex companyPick;
        QSet<QString> companySet;
        while (companies.size() < companyCount) {
            const int c = pickCity(rng, -1);
            QString name = rng.chance(0.6) ? u8(city(c).name) + QStringLiteral("市") : QString();
            name += rng.pickText(kCompanyBrands);
            name += rng.pickText(kCompanyTrades);
            name += rng.pickWeighted(kCompanySuffixes);
            if (companySet.contains(name)) {
                // Once more than half of the names exist, a clash can turn into a branch: the text
                // goes in before the last two characters, so that a name ending in 公司 ends in
                // 3分公司. This helps the loop along when new combinations become rare.
                if (companySet.size() > companyCount / 2 && rng.chance(0.5))
                    name.insert(name.size() - 2, QString::number(rng.range(2, 9)) + QStringLiteral("分"));
                if (companySet.contains(name))
                    continue;
            }
            companySet.insert(name);
            companies.append(name);
            companyCity.push_back(c);
            // Earlier companies get more contacts: the first weighs 1/21 and the hundredth 1/120.
            companyPick.add(1.0 / (companies.size() + 20.0));
        }

        for (int day : days) {
            Customer c;
            c.day = day;
            c.node = m_directoryPick.pick(rng) + 1;
            const Directory& dir = m_directories[size_t(c.node - 1)];
            const QString branch = branchOf(c.node);
            // Kept apart from c.sex, so that the given name follows this draw even when the sex is
            // entered as unknown.
            const bool female = rng.chance(0.47);
            c.sex = rng.chance(0.03) ? QStringLiteral("未知") : (female ? QStringLiteral("女") : QStringLiteral("男"));
            c.surname = rng.pickWeighted(kSurnames);
            const auto& given = female ? kFemaleGiven : kMaleGiven;
            // Three in a hundred are entered by surname and title, without a given name.
            if (rng.chance(0.03)) {
                static const char* const titles[] = {"经理", "总", "老板", "师傅", "姐"};
                c.name = c.surname + rng.pickText(titles);
            } else {
                c.name = c.surname + rng.pickText(given);
                if (rng.chance(0.68))
                    c.name += rng.pickText(given);
            }
            if (rng.chance(0.35)) {
                const int company = companyPick.pick(rng);
                c.company = companies[company];
                // The directory's city goes first, then the company's. Contacts of one company
                // therefore share a city unless their directories name another.
                c.city = dir.city >= 0 ? dir.city : companyCity[size_t(company)];
            } else {
                c.city = pickCity(rng, dir.city);
            }
            // The draw stands before the size test, so it is made for each customer. The range
            // below starts at 1 and leaves out the walk-in customer. If the earlier customer has
            // no mobile number, this one gets none either.
            if (rng.chance(0.003) && m_customers.size() > 10) {
                // Entered twice: the same person again, or someone else with that number.
                const Customer& earlier = m_customers[size_t(rng.range(1, int(m_customers.size()) - 1))];
                c.mobile = earlier.mobile;
                if (rng.chance(0.6)) {
                    c.name = earlier.name;
                    c.surname = earlier.surname;
                    c.sex = earlier.sex;
                }
            } else if (rng.chance(0.96)) {
                c.mobile = mobileNumber(rng);
            }
            // Worked out from the number itself, so that a number copied from an earlier customer
            // has its carrier too.
            c.carrier = c.mobile.isEmpty() ? QString() : GetMobileCarrier(c.mobile);
            if (rng.chance(c.company.isEmpty() ? 0.3 : 0.75)) {
                c.areaCode = QString::fromLatin1(city(c.city).areaCode);
                c.landline = localNumber(rng, c.city);
            }
            if (branch == QStringLiteral("03会员客户")) {
                // True for the directory 储值会员 and for those right below it. A top-level directory
                // is its own parent, so the look-up through dir.parent needs no test for the top.
                c.card = nodeName(c.node) == QStringLiteral("储值会员")
                        || m_directories[size_t(dir.parent - 1)].name == QStringLiteral("储值会员")
                    ? QStringLiteral("充值扣款")
                    : QStringLiteral("身份识别");
            } else if (rng.chance(0.08)) {
                c.card = rng.chance(0.5) ? QStringLiteral("身份识别") : QStringLiteral("充值扣款");
            }
            // Wholesale customers pay the wholesale price four times in five and the key account
            // price otherwise. In A类客户 three in ten pay the key account price.
            if (branch == QStringLiteral("04批发客户"))
                c.priceType = rng.chance(0.8) ? 1 : 2;
            else if (dir.name == QStringLiteral("A类客户") && rng.chance(0.3))
                c.priceType = 2;
            if (rng.chance(0.55)) {
                const int year = rng.range(1955, 2005);
                // Starts on the first and adds days within that month, so the date exists whatever
                // the month. 29 February can come up in leap years; sameDayIn deals with it.
                c.birth = QDate(year, rng.range(1, 12), 1);
                c.birth = c.birth.addDays(rng.below(c.birth.daysInMonth()));
                // Below 0.4 the reminder is on, up to 0.85 it is refused, and above that the field
                // stays empty. A lead is drawn when it is on.
                const double r = rng.unit();
                c.birthRemind
                    = r < 0.4 ? QStringLiteral("公历提醒") : (r < 0.85 ? QStringLiteral("不提醒") : QString());
                if (c.birthRemind == QStringLiteral("公历提醒")) {
                    static const int leads[] = {0, 0, 1, 3, 7};
                    c.birthLead = leads[rng.below(5)];
                }
            }
            if (rng.chance(0.08))
                c.serviceEnd = c.day + 365;
            m_customers.push_back(c);
        }

        // How often each customer comes back: regulars, occasional buyers and those who drifted away.
        for (int i = 0; i < int(m_customers.size()); ++i) {
            const Customer& c = m_customers[size_t(i)];
            double w = 0;
            if (i > 0) {
                // A fifth weigh 8, half weigh 1 and the rest 0.1. The average is 1.6 + 0.5 + 0.03
                // = 2.13, so before the changes below the regulars make up three quarters of the
                // activity.
                const double r = rng.unit();
                w = r < 0.2 ? 8.0 : (r < 0.7 ? 1.0 : 0.1);
                const QString branch = branchOf(c.node);
                if (branch == QStringLiteral("08流失客户") || branch == QStringLiteral("09黑名单"))
                    w *= 0.05;
                if (branch == QStringLiteral("04批发客户"))
                    w *= 3;
            }
            // One entry per customer in the order of m_customers, 0 for the walk-in included, so
            // that a pick is an index into that vector.
            m_activity.add(w);
        }
        // Customers registered by each day: activity of a day only reaches those.
        m_registered.assign(size_t(m_days.count()), 0);
        int reached = 0;
        // Since the customers stand in order of their day, one pass is enough. The result for a
        // day is the length of the front part of m_customers registered by then, the form that
        // pickAmong needs.
        for (int day = 0; day < m_days.count(); ++day) {
            while (reached < int(m_customers.size()) && m_customers[size_t(reached)].day <= day)
                ++reached;
            m_registered[size_t(day)] = reached;
        }
    }

    // A customer active on a day (index into m_customers), never the walk-in customer.
    int pickCustomer(Rng& rng, int day) const
    {
        // At least two entries, so that a customer besides the walk-in is within reach.
        return m_activity.pickAmong(rng, std::max(2, m_registered[size_t(day)]));
    }

    QString salutation(Rng& rng, const Customer& c) const
    {
        // An unknown sex leaves no form of address to choose, so the full name is used. A fifth of
        // the others are addressed that way too.
        if (c.sex == QStringLiteral("未知") || rng.chance(0.2))
            return c.name;
        return c.surname + (c.sex == QStringLiteral("女") ? QStringLiteral("女士") : QStringLiteral("先生"));
    }

    // Puts values in place of the marks in a text. Staff, goods and quantity are drawn whether or
    // not the pattern uses them. Without a customer, {salute} stays in the text for the caller to
    // remove. The goods must have been planned before.
    QString fill(Rng& rng, const char* pattern, const Customer* c, int day)
    {
        QString out = u8(pattern);
        if (c)
            out.replace(QStringLiteral("{salute}"), salutation(rng, *c));
        out.replace(QStringLiteral("{shop}"), m_shopName);
        out.replace(QStringLiteral("{tel}"), m_shopTel);
        out.replace(QStringLiteral("{staff}"), rng.pickText(kStaff));
        const Goods& goods = m_goods[size_t(pickGoods(rng, day))];
        out.replace(QStringLiteral("{product}"), goods.name);
        // The price of the goods named by {product}, times 1 to 12 pieces, so that the sum in the
        // text fits the product.
        out.replace(QStringLiteral("{money}"), QString::number(SSWR(goods.price * rng.range(1, 12)), 'f', 2));
        return out;
    }

    void writeCustomers()
    {
        Rng rng(m_options.seed, 6);
        Inserter insert(m_db, QStringLiteral("S_CustomInfo"),
            {"CustomId", "nodeId", "CustomName", "CustomSex", "mobileNo", "MobileType", "CustomCompany",
                "CustomPosition", "CustomPart", "CompanyAddress", "ContactTel", "ContactEmail", "CustomBirth",
                "CustomProvince", "CustomCity", "CustomMemo", "customType", "beginDate", "endDate", "curDate", "fee",
                "CustomNo", "AlarmDate", "AlarmContent", "PersonId", "BirthAlarm", "CustomWork", "postCode",
                "userDefField1", "userDefField3", "userDefField4", "userDefField5", "totalPoint", "NowPoint", "StrDef1",
                "MyField10", "RemainMoney", "MyInt1", "LastSmsDate", "LastTraceDate", "LastSaleDate", "cardPass",
                "MyDbField3", "CUSTOMNATION", "CUSTOMREGION", "NAMEPY", "COMPANYPY"});
        Inserter events = eventInserter();
        // Top-ups draw their own numbers, so a change in how many there are leaves the columns of
        // the customers as they were.
        Rng topUpRng(m_options.seed, 11);
        std::vector<TopUp> topUps;
        // Writes CustomId 1. The loop below starts at index 1, which is CustomId 2.
        writeWalkIn();
        for (int i = 1; i < int(m_customers.size()); ++i) {
            const Customer& c = m_customers[size_t(i)];
            const int id = i + 1;
            const City& place = city(c.city);
            const QString branch = branchOf(c.node);
            const bool hasCompany = !c.company.isEmpty();
            // Province and city are filled or left empty together. The district and the post code
            // follow this draw as well, the post code also being filled when there is a landline.
            const bool placed = rng.chance(0.85);

            QString tel;
            if (!c.landline.isEmpty())
                tel = c.areaCode + QLatin1Char('-') + c.landline;
            // One in twenty has a further mobile number, set after the landline with a space, or
            // alone without one.
            if (rng.chance(0.05))
                tel += (tel.isEmpty() ? QString() : QStringLiteral(" ")) + mobileNumber(rng);
            QString qq;
            QString email;
            if (rng.chance(0.15)) {
                // The first digit is not 0, and 4 to 9 more follow.
                qq = QString::number(rng.range(1, 9));
                qq += rng.digits(rng.range(4, 9));
                if (rng.chance(0.6)) {
                    email = qq + QStringLiteral("@qq.com");
                } else {
                    static const char* const hosts[] = {"@163.com", "@126.com", "@sina.com"};
                    for (int k = rng.range(4, 8); k > 0; --k)
                        email += QLatin1Char(char('a' + rng.below(26)));
                    email += rng.digits(rng.range(2, 4));
                    email += rng.pickText(hosts);
                }
            }
            QString personId;
            if (c.birth.isValid() && rng.chance(0.15)) {
                // Six digits of the region, eight of the birth date, two random ones and one for
                // the sex make the 17 that idCheck reads. idRegion plus up to 9 must therefore
                // have six digits.
                personId = QString::number(place.idRegion + rng.range(1, 9));
                personId += c.birth.toString(QStringLiteral("yyyyMMdd"));
                personId += rng.digits(2);
                // Even for women and odd otherwise: below(5) * 2 gives 0, 2, 4, 6 or 8, to which 1
                // is added.
                const int last = rng.below(5) * 2 + (c.sex == QStringLiteral("女") ? 0 : 1);
                personId += QString::number(last);
                personId += idCheck(personId);
            }
            QString type = u8(kCustomTypes[0]);
            // The directory decides first. After that card holders, and one in ten of the others,
            // become VIP客户 or 重要客户 in equal parts; the rest keep the first type of the list.
            if (branch == QStringLiteral("01意向客户"))
                type = QStringLiteral("潜在客户");
            else if (branch == QStringLiteral("07合作伙伴"))
                type = QStringLiteral("合作伙伴");
            else if (c.card != QStringLiteral("无") || rng.chance(0.1))
                type = rng.chance(0.5) ? QStringLiteral("VIP客户") : QStringLiteral("重要客户");
            QString customNo;
            // Card holders get a number made from the id, 80000042 for id 42, so it is unique. A
            // fifth of the others get one like KH000042.
            if (c.card != QStringLiteral("无"))
                customNo = QString::number(80000000 + id);
            else if (rng.chance(0.2))
                customNo = QStringLiteral("KH") + QString::asprintf("%06d", id);
            QString others;
            // Ids of further directories, each in quotes and followed by a comma, such as
            // "5","12",. They are stored in MyDbField3.
            if (rng.chance(0.03)) {
                for (int k = rng.range(1, 2); k > 0; --k)
                    others += QStringLiteral("\"%1\",").arg(m_directoryPick.pick(rng) + 1);
            }
            QString nickname;
            if (rng.chance(0.05))
                nickname = (rng.chance(0.5) ? QStringLiteral("老") : QStringLiteral("小")) + c.surname;
            // AlarmDate gets the latest of registration, contact, message and sale. The stamps are
            // final here, because the steps that set them have run.
            QString alarm = m_days.midnight(c.day);
            raise(alarm, c.lastTrace);
            raise(alarm, c.lastSms);
            raise(alarm, c.lastSale);
            const bool service = c.serviceEnd >= 0;
            static const double fees[] = {100, 200, 365, 500, 980};
            const bool prepaid = c.card == QStringLiteral("充值扣款");
            // Prepaid cards alone carry a balance, and a fifth of them are used up. planTopUps
            // gets the same value, so that the card's log adds up to RemainMoney.
            const double balance = prepaid ? SSWR(rng.chance(0.2) ? 0.0 : rng.between(10, 5000)) : 0.0;

            // C++ evaluates a braced list from left to right, so the draws inside it have a fixed
            // order. Moving a column or changing a condition shifts the later draws and with them
            // the rows that follow. The service dates are clamped because they are worked out even
            // without a service.
            insert.insert({id, c.node, c.name, c.sex, text(c.mobile), text(c.carrier), text(c.company),
                text(hasCompany && rng.chance(0.7) ? rng.pickText(kPositions) : QString()),
                text(hasCompany && rng.chance(0.4) ? rng.pickText(kDepartments) : QString()),
                text(hasCompany && rng.chance(0.8) ? address(rng, c.city) : QString()), text(tel), text(email),
                maybe(c.birth.isValid(), c.birth.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))),
                text(placed ? u8(place.province) : QString()), text(placed ? u8(place.name) : QString()),
                text(rng.chance(0.1) ? fill(rng, rng.pick(kRemarkContents), &c, c.day) : QString()), type,
                maybe(service, m_days.midnight(c.day)), maybe(service, m_days.midnight(std::max(c.day, c.serviceEnd))),
                m_days.midnight(c.day), service ? fees[rng.below(5)] : 0.0, text(customNo), alarm, c.card,
                text(personId), 0, rng.pickText(kStaff),
                text(placed || !c.landline.isEmpty() ? QString::fromLatin1(place.postCode) : QStringLiteral(" ")),
                text(qq), text(c.areaCode.isEmpty() ? QStringLiteral(" ") : c.areaCode),
                text(c.birthLead > 0 ? QString::number(c.birthLead) : QString()), text(c.birthRemind),
                SSWR(c.totalPoint), SSWR(c.nowPoint), text(rng.chance(0.3) ? address(rng, c.city) : QString()),
                text(nickname), balance, c.priceType, maybe(!c.lastSms.isEmpty(), c.lastSms),
                maybe(!c.lastTrace.isEmpty(), c.lastTrace), maybe(!c.lastSale.isEmpty(), c.lastSale),
                text(prepaid && rng.chance(0.3) ? rng.digits(6) : QString()), text(others),
                text(hasCompany ? rng.pickText(kTrades) : (rng.chance(0.5) ? QStringLiteral("个人") : QString())),
                text(placed && rng.chance(0.6) ? rng.pickOf(words(place.districts)) : QString()), transGB2PY(c.name),
                transGB2PY(c.company)});
            planTopUps(topUpRng, id, c, balance, topUps);

            // This value is set together with a valid birth date, which addBirthdayEvent needs.
            if (c.birthRemind == QStringLiteral("公历提醒"))
                addBirthdayEvent(events, id, c);
            if (service) {
                // The reminder stands at 00:01 to 00:30 of the last service day and is armed
                // unless that day has passed.
                const int end = std::max(c.day, c.serviceEnd);
                addEvent(events, QStringLiteral("3"), id, c.name + QStringLiteral("：服务期到期提醒"), c.company,
                    m_days.stamp(end, 60), m_days.stamp(end, 1800), true, end >= m_days.last(), 15, 0, 0, {});
            }
        }
        // One more for the walk-in customer, whose row goes through another Inserter.
        report(QStringLiteral("S_CustomInfo"), insert.rows() + 1);
        writeTopUps(topUps);
    }

    // --- Member cards ----------------------------------------------------------------------------------------

    struct TopUp
    {
        Moment moment;
        int customId;
        double amount;
        double bonus;
        QString staff;
    };

    // The top-ups that made a prepaid card's balance: one to three between the registration and today. The
    // earlier ones are round sums, at times with a tenth on top as a bonus; the last one brings the card to its
    // balance, so that amounts and bonuses add up to it exactly.
    void planTopUps(Rng& rng, int customId, const Customer& c, double balance, std::vector<TopUp>& out)
    {
        // Used-up cards and customers without a prepaid card have a balance of 0 and get no log
        // rows.
        if (balance <= 0)
            return;
        const int count = balance < 300 ? 1 : rng.range(1, 3);
        std::vector<int> days;
        for (int k = 0; k < count; ++k)
            days.push_back(rng.range(c.day, m_days.last()));
        // Sorted so that the last top-up, which brings the card to its balance, falls on the
        // latest day.
        std::sort(days.begin(), days.end());
        double left = balance;
        for (int k = 0; k < count && left > 0; ++k) {
            double amount = left;
            double bonus = 0;
            if (k + 1 < count) {
                // Dividing by 110 leaves room for a tenth on top, so that amount and bonus
                // together stay within an equal share. 5,000 in two parts gives floor(2500 / 110)
                // * 100 = 2,200 with a bonus of 220, which leaves 2,580 for the last one.
                amount = std::floor(balance / count / 110) * 100;
                // A share under 110 rounds down to 0, as with 300 in three parts. The first top-up
                // then takes the whole balance, left becomes 0 and the loop ends.
                if (amount <= 0)
                    amount = left;
                else if (amount >= 500 && rng.chance(0.4))
                    bonus = amount / 10;
            }
            left = SSWR(left - amount - bonus);
            out.push_back({{days[size_t(k)], Days::shopSecond(rng), int(out.size())}, customId, SSWR(amount),
                SSWR(bonus), rng.pickText(kStaff)});
        }
    }

    void writeTopUps(std::vector<TopUp>& topUps)
    {
        // The top-ups were planned customer by customer; the log is written in time order.
        std::sort(topUps.begin(), topUps.end(), [](const TopUp& a, const TopUp& b) { return a.moment < b.moment; });
        Inserter log(m_db, QStringLiteral("S_MONEYLOG2"),
            {"LOGTIME", "LOGFLAG", "CUSTOMID", "USERNAME", "CHARGETYPE", "CHARGEMONEY", "CHARGEBONUS", "REMARK"});
        for (const TopUp& t : topUps) {
            log.insert({m_days.stamp(t.moment.day, t.moment.second), kTopUpLogFlag, t.customId, t.staff,
                QStringLiteral("充值"), t.amount, t.bonus, emptyText()});
        }
        report(QStringLiteral("S_MONEYLOG2"), log.rows());
    }

    // The walk-in customer of the quick sale: a name and what the sales stamped, nothing else.
    void writeWalkIn()
    {
        const Customer& c = m_customers.front();
        // Columns not named here keep the defaults of the table.
        Inserter insert(m_db, QStringLiteral("S_CustomInfo"),
            {"CustomId", "nodeId", "CustomName", "CustomSex", "mobileNo", "MobileType", "CustomCompany", "customType",
                "curDate", "AlarmDate", "AlarmContent", "CustomWork", "postCode", "userDefField3", "totalPoint",
                "NowPoint", "RemainMoney", "MyInt1", "LastSaleDate", "NAMEPY", "COMPANYPY"});
        QString alarm = m_days.midnight(c.day);
        raise(alarm, c.lastSale);
        insert.insert({1, c.node, c.name, c.sex, emptyText(), emptyText(), emptyText(), u8(kCustomTypes[0]),
            m_days.midnight(c.day), alarm, c.card, u8(kStaff[0]), QStringLiteral(" "), QStringLiteral(" "),
            SSWR(c.totalPoint), SSWR(c.nowPoint), 0.0, 0, maybe(!c.lastSale.isEmpty(), c.lastSale), transGB2PY(c.name),
            emptyText()});
    }

    // Check character of a Chinese identity number: the weighted sum modulo 11 selects from the
    // table. A sum of 106 leaves 7 and gives 5; a remainder of 2 gives X.
    static QString idCheck(const QString& seventeen)
    {
        static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += (seventeen[i].unicode() - '0') * weights[i];
        return QString(QLatin1Char("10X98765432"[sum % 11]));
    }

    // --- Calendar events -----------------------------------------------------------------------------------

    Inserter eventInserter() const
    {
        // makeHistory and writeCustomers each take an Inserter from here. Both number their events
        // through m_lastEvent, so the ids do not collide.
        return Inserter(m_db, QStringLiteral("Events"),
            {"RecordID", "StartTime", "EndTime", "ResourceID", "Description", "Notes", "Category", "AllDayEvent",
                "DingPath", "AlarmSet", "AlarmAdvance", "AlarmAdvanceType", "SnoozeTime", "RepeatCode",
                "RepeatRangeEnd", "CustomInterval", "UserField0", "UserField1", "UserField4"});
    }

    // key is the id of a history record for the kinds 1, 4 and 5 and a CustomId for 2 and 3; both
    // go to the user fields as text. armed sets AlarmSet, and an empty repeatEnd means that no end
    // is given.
    void addEvent(Inserter& events, const QString& kind, int key, const QString& description, const QString& note,
        const QString& start, const QString& end, bool allDay, bool armed, int advance, int advanceType, int repeatCode,
        const QString& repeatEnd)
    {
        // Written as SnoozeTime in each event, and as RepeatRangeEnd when the caller gives no end.
        static const QString zero = QStringLiteral("1899-12-30 00:00:00");
        events.insert({++m_lastEvent, start, end, 1, description, text(note), 0, allDay ? 1 : 0, emptyText(),
            armed ? 1 : 0, advance, advanceType, zero, repeatCode, repeatEnd.isEmpty() ? zero : repeatEnd, 0, kind,
            QString::number(key), emptyText()});
    }

    void addBirthdayEvent(Inserter& events, int id, const Customer& c)
    {
        // The yearly reminder as the customer card made it when the customer was saved.
        const QDate registered = m_days.date(c.day);
        // Looks for the first birthday on or after the registration. Someone born on 5 March and
        // registered on 10 June 2021 gets 5 March 2022. This is at most a year ahead and so within
        // kFutureDays.
        QDate next = sameDayIn(c.birth, registered.year());
        if (next < registered)
            next = sameDayIn(c.birth, registered.year() + 1);
        const int day = m_days.dayOf(next);
        // The repetition ends 30 years after the registration: for 2021 on 2051-12-30.
        const QString rangeEnd = QStringLiteral("%1-12-30 00:00:00").arg(registered.year() + 30);
        // Armed even when the first date has passed, since the reminder comes back yearly. A lead
        // above 0 goes with advance type 2; without one the default of 15 goes with type 0.
        addEvent(events, QStringLiteral("2"), id, c.name + QStringLiteral("：生日提醒"), c.company,
            m_days.stamp(day, 60), m_days.stamp(day, 1800), true, true, c.birthLead > 0 ? c.birthLead : 15,
            c.birthLead > 0 ? 2 : 0, 6, rangeEnd);
    }

    // The month and day of a date in another year; 29 February becomes the 28th.
    static QDate sameDayIn(const QDate& date, int year)
    {
        const QDate first(year, date.month(), 1);
        return QDate(year, date.month(), std::min(date.day(), first.daysInMonth()));
    }

    // --- Contact records, special reminders and memos ------------------------------------------------------

    void makeHistory()
    {
        Rng rng(m_options.seed, 7);
        enum Kind { Contact, Notice, Remark };
        const int contacts = m_counts.contacts;
        // Reminders are 2 percent of the customers and remarks 1.5 percent, so 2,000 and 1,500 at
        // full size. The contacts have a count of their own.
        const int notices = int(std::lround(m_counts.customers * 0.02));
        const int remarks = int(std::lround(m_counts.customers * 0.015));
        std::vector<Moment> moments;
        std::vector<std::pair<int, Kind>> rows; // customer, kind
        // The first indexes are contacts, then notices, then remarks. moments is sorted below
        // while rows keeps this order, and Moment::index joins the two again.
        for (int i = 0; i < contacts + notices + remarks; ++i) {
            const int day = m_days.growing(rng);
            const Kind kind = i < contacts ? Contact : (i < contacts + notices ? Notice : Remark);
            moments.push_back({day, Days::shopSecond(rng), i});
            rows.emplace_back(pickCustomer(rng, day), kind);
        }
        std::sort(moments.begin(), moments.end());

        Inserter insert(m_db, QStringLiteral("S_CustomHistory"),
            {"CHistoryID", "CustomId", "recNo", "recTime", "nextTime", "recSubject", "NextContent", "howDo", "whoDo",
                "recContent", "isDone"});
        Inserter events = eventInserter();
        // serial numbers the contacts alone and becomes their recNo. id counts the three kinds
        // together and is the key that events refer to.
        int serial = 0;
        int id = 0;
        for (const Moment& m : moments) {
            const auto [index, kind] = rows[size_t(m.index)];
            Customer& c = m_customers[size_t(index)];
            ++id;
            // Records keep the day without a time; the second drawn with the moment serves for
            // their order.
            const QString recTime = m_days.midnight(m.day);
            if (kind == Contact) {
                const bool next = rng.chance(0.4);
                // Day and hour are drawn even without a next contact, so that both cases have used
                // the same draws up to here.
                const int nextDay = m.day + rng.range(1, 30);
                static const int hours[] = {9 * 3600, 9 * 3600, 10 * 3600, 14 * 3600, 15 * 3600 + 1800, 16 * 3600};
                const int nextSecond = hours[rng.below(6)];
                const QString nextTime = next ? m_days.stamp(nextDay, nextSecond) : QString();
                const QString nextContent = next ? rng.pickText(kHisNext) : QString();
                insert.insert({id, index + 1, QString::asprintf("%07d", ++serial), recTime, maybe(next, nextTime),
                    rng.pickText(kHisSubjects), text(nextContent), rng.pickText(kHisHowDo), rng.pickText(kStaff),
                    fill(rng, rng.pick(kHisContents), &c, m.day), rng.chance(0.97) ? 1 : 0});
                // Contacts count as the last trace of a customer; notices and remarks do not.
                raise(c.lastTrace, recTime);
                if (next) {
                    // Passed reminders were cleared, except some of the last week that nobody answered yet.
                    const bool armed = nextDay >= m_days.last() || (nextDay >= m_days.last() - 7 && rng.chance(0.5));
                    addEvent(events, QStringLiteral("1"), id, c.company + c.name + QStringLiteral("：提醒您联系"),
                        nextContent, nextTime, m_days.stamp(nextDay, nextSecond + 1800), false, armed, 15, 0, 0, {});
                }
            } else if (kind == Notice) {
                const bool once = rng.chance(0.5);
                const QString subject = rng.pickText(kNoticeSubjects);
                const int lead = rng.chance(0.5) ? 0 : rng.range(1, 7);
                const int target = m.day + rng.range(10, 300);
                // A reminder uses the columns in its own way: recNo holds the word notice,
                // nextTime the target day, howDo the lead and whoDo whether it repeats.
                insert.insert(
                    {id, index + 1, QStringLiteral("notice"), recTime, m_days.midnight(target), subject, emptyText(),
                        QString::number(lead), once ? QStringLiteral("只提醒一次") : QStringLiteral("每年公历提醒"),
                        subject + QStringLiteral("，记得提前准备。"), 1});
                if (once) {
                    // A single reminder is armed unless its day has passed. The yearly one below
                    // stays armed, as it comes back.
                    addEvent(events, QStringLiteral("4"), id, subject, subject, m_days.midnight(target),
                        m_days.stamp(target, 1800), true, target >= m_days.last(), 15, 0, 0, {});
                } else {
                    const QString rangeEnd = QStringLiteral("%1-12-30 00:00:00").arg(m_days.date(m.day).year() + 30);
                    addEvent(events, QStringLiteral("5"), id, subject + QStringLiteral("[每年公历提醒]"), subject,
                        m_days.stamp(target, 60), m_days.stamp(target, 1800), true, true, lead > 0 ? lead : 15,
                        lead > 0 ? 2 : 0, 6, rangeEnd);
                }
            } else {
                // A remark has no next date, so nextTime is NULL, and recNo holds the word remark.
                insert.insert(
                    {id, index + 1, QStringLiteral("remark"), recTime, nullValue(), rng.pickText(kRemarkSubjects),
                        emptyText(), emptyText(), emptyText(), fill(rng, rng.pick(kRemarkContents), &c, m.day), 1});
            }
        }
        report(QStringLiteral("S_CustomHistory"), insert.rows());
        report(QStringLiteral("Events (contacts and reminders)"), events.rows());
    }

    // --- Sales ---------------------------------------------------------------------------------------------

    void makeSales()
    {
        Rng rng(m_options.seed, 8);
        // One list for each item, filled in time order below. makePurchases walks through these
        // lists to work out the stock.
        m_goodsSales.assign(m_goods.size(), {});
        const int salesCount = m_counts.sales;
        std::vector<Moment> moments;
        std::vector<int> buyers;
        for (int i = 0; i < salesCount; ++i) {
            const int day = m_days.growing(rng);
            moments.push_back({day, Days::shopSecond(rng), i});
            // Eight sales in a hundred go to the walk-in customer at index 0, the others to
            // someone registered by that day.
            buyers.push_back(rng.chance(0.08) ? 0 : pickCustomer(rng, day));
        }
        std::sort(moments.begin(), moments.end());

        // Lines per sale: most sales are small, a few are long; the total is exact.
        std::vector<int> lines(static_cast<size_t>(salesCount));
        long long total = 0;
        for (int& n : lines) {
            // A draw of 0.5 gives 1 + int(0.693 * 5.9) = 5 lines. The longest sales stop at 40.
            n = std::min(40, 1 + int(-std::log(1.0 - rng.unit()) * 5.9));
            total += n;
        }
        // Adds or removes single lines of random sales until the sum fits. The loop ends as long
        // as the wanted total lies between one and 40 lines per sale; the lower bound is kept by
        // countsFor.
        while (total != m_counts.saleLines) {
            int& n = lines[size_t(rng.below(salesCount))];
            if (total < m_counts.saleLines && n < 40) {
                ++n;
                ++total;
            } else if (total > m_counts.saleLines && n > 1) {
                --n;
                --total;
            }
        }

        Inserter masters(m_db, QStringLiteral("S_SaleMaster"),
            {"SaleMasterID", "SaleNo", "SaleDate", "SaleMoney", "CustomID", "HowPay", "HowSend", "SendDate",
                "SaleRemark", "StrDef1", "StrDef2", "StrDef3", "StrDef4", "invoiceDate", "DecMoney", "mrefDef1",
                "mrefDef2", "mintDef1", "mintDef2", "RECIEVEMONEY", "NOTRECIEVEMONEY", "CONTRACTNO"});
        Inserter slaves(m_db, QStringLiteral("S_SaleSlave"),
            {"SaleNo", "GoodsLibId", "SaleSlavePrice", "SaleSlaveAmount", "SaleSlaveDisCount", "SaleSlaveMoney",
                "SaleSlavePoint", "SaleSlaveRemark", "StrDef1", "srefDef1"});
        // Payments are gathered in memory first, because a late one falls between later sales.
        // They are written in time order once the sales are done.
        struct Receipt
        {
            QString when;
            QString saleNo;
            double amount;
            QString memo;
            bool operator<(const Receipt& other) const
            {
                return std::tie(when, saleNo) < std::tie(other.when, other.saleNo);
            }
        };
        std::vector<Receipt> receipts;
        static const double discounts[] = {0.95, 0.9, 0.88, 0.85, 0.8};
        static const char* const remarks[] = {"老客户优惠", "含运费", "开发票", "客户自提", "赠品已给"};
        // Fees draw from a stream of their own, so that the sales stay as they were.
        Rng feeRng(m_options.seed, 11);
        Inserter fees(m_db, QStringLiteral("S_PayoutList"),
            {"PayoutDate", "PayoutName", "PayoutMoney", "PayoutListMemo", "SaleNo", "userDefField1"});

        int serialDay = -1;
        int serial = 0;
        int id = 0;
        for (const Moment& m : moments) {
            const int buyer = buyers[size_t(m.index)];
            Customer& c = m_customers[size_t(buyer)];
            // Numbers restart at 1 with each day, so the seventh sale of 5 March 2024 is
            // 202403050007. This needs the moments in time order.
            serial = m.day == serialDay ? serial + 1 : 1;
            serialDay = m.day;
            const QString saleNo = m_days.compact(m.day) + QString::asprintf("%04d", serial);
            const QString saleDate = m_days.stamp(m.day, m.second);

            double sum = 0;
            double profit = 0; // Σ (amount − quantity × cost), line by line as the ledger sums it
            double points = 0;
            bool costKnown = true;
            bool returned = false;
            std::vector<int> chosen;
            for (int k = 0; k < lines[size_t(m.index)]; ++k) {
                int g = pickGoods(rng, m.day);
                // Looks for goods not yet on this sale, but gives up after eight tries, so that a
                // small catalogue can still fill a long sale.
                for (int tries = 0; tries < 8 && std::find(chosen.begin(), chosen.end(), g) != chosen.end(); ++tries)
                    g = pickGoods(rng, m.day);
                chosen.push_back(g);
                Goods& goods = m_goods[size_t(g)];
                const double price
                    = c.priceType == 1 ? goods.wholesale : (c.priceType == 2 ? goods.keyAccount : goods.price);
                // One piece unless a rule below applies. Goods sold by 斤 go in halves from 0.5 to
                // 5, and wholesale buyers take more of cheap goods than of dear ones.
                double amount = 1;
                if (goods.unit == QStringLiteral("斤"))
                    amount = rng.range(1, 10) * 0.5;
                else if (c.priceType == 1)
                    amount = goods.price < 50 ? rng.range(5, 50)
                                              : (goods.price < 500 ? rng.range(2, 20) : rng.range(1, 5));
                else if (rng.chance(0.3))
                    amount = rng.chance(0.7) ? 2 : rng.range(3, 5);
                // A returned piece. The negative quantity makes money and points of the line
                // negative, lowers sold and puts the piece back into the stock that makePurchases
                // works out.
                if (rng.chance(0.002)) {
                    amount = -1;
                    returned = true;
                }
                const bool discounted = rng.chance(0.2);
                const double discount = discounted ? discounts[rng.below(5)] : 1.0;
                // A price of 138, two pieces and a discount of 0.9 make 248.40.
                const double lineMoney = SSWR(price * amount * discount);
                const double linePoints = SSWR(goods.point * amount);
                // The line keeps the cost as it is now. This is still the planned cost, since the
                // purchases replace it in a later step.
                slaves.insert({saleNo, g + 1, price, amount, maybe(discounted, discount), lineMoney, linePoints,
                    emptyText(), goods.size, goods.cost});
                // Counted in seconds from the start of the first day, the form in which
                // makePurchases compares sales with its purchases.
                m_goodsSales[size_t(g)].push_back({qint64(m.day) * kDaySeconds + m.second, amount});
                sum += lineMoney;
                points += linePoints;
                profit += lineMoney - amount * goods.cost;
                // A single item without a cost is enough to mark the whole profit as not known;
                // mintDef1 then gets 0 instead of -1.
                costKnown = costKnown && goods.cost > 0;
                goods.sold += amount;
                goods.lastSaleDay = std::max(goods.lastSaleDay, m.day);
            }
            const double saleMoney = SSWR(sum);

            // Paid at once, paid later in one or two parts, partly paid, or still open.
            const int age = m_days.last() - m.day;
            // Set when the sale is paid in full: to the time of the sale if paid at once, else to
            // the last payment. While money is open it stays empty, and SendDate becomes NULL.
            QString sendDate;
            double received = 0;
            // Keeps received in step with the receipts, so that the paid and the open amount of
            // the sale add up to its total. The time is capped at the last second of the day.
            const auto receive = [&](int day, int second, double amount, const QString& memo) {
                receipts.push_back({m_days.stamp(day, std::min(kDaySeconds - 1, second)), saleNo, amount, memo});
                received = SSWR(received + amount);
            };
            // A total of zero or less, as after a return, is settled at once. Of the others 92
            // percent are, or 60 percent for wholesale buyers.
            if (saleMoney <= 0 || rng.chance(c.priceType == 1 ? 0.6 : 0.92)) {
                sendDate = saleDate;
                receive(m.day, m.second + rng.range(10, 90), saleMoney, QString());
            } else if (rng.chance(age > 60 ? 0.75 : age / 80.0)) {
                // On the last day age is 0, the chance above is 0 as well, and this branch is not
                // reached. At least one day is therefore left, and the payment falls no later than
                // the last day.
                const int first = m.day + rng.range(1, std::max(1, std::min(age, 60)));
                if (rng.chance(0.4) && first < m_days.last()) {
                    // The second payment is the total less this part, so that the two add up to
                    // the sale.
                    const double part = SSWR(saleMoney * rng.between(0.3, 0.7));
                    receive(first, Days::shopSecond(rng), part, QStringLiteral("首付款"));
                    const int second = first + rng.range(1, std::max(1, std::min(m_days.last() - first, 30)));
                    receive(second, Days::shopSecond(rng), SSWR(saleMoney - part), QStringLiteral("尾款"));
                } else {
                    receive(first, Days::shopSecond(rng), saleMoney, QString());
                }
                sendDate = receipts.back().when;
            } else if (rng.chance(0.5)) {
                // Part of the money came within 30 days and the rest is still open, so sendDate
                // stays empty. What gets past this branch has no payment at all.
                const int day = m.day + rng.range(0, std::max(0, std::min(age, 30)));
                const int second = day == m.day ? m.second + rng.range(10, 90) : Days::shopSecond(rng);
                receive(day, second, SSWR(saleMoney * rng.between(0.2, 0.8)), QStringLiteral("部分付款"));
            }

            // A few sales carry fees (delivery, installation, commission); the sale's fee total is their sum.
            double feeTotal = 0;
            if (feeRng.chance(0.05)) {
                for (int k = 0, n = feeRng.chance(0.1) ? 2 : 1; k < n; ++k) {
                    const QString item = feeRng.pickText(kFeeItems);
                    // A commission is 3 percent of the sale but at least 1: a sale of 2,000 gives
                    // 60. Other fees go in steps of 5 from 5 to 80.
                    const double fee = item == QStringLiteral("佣金") ? SSWR(std::max(1.0, saleMoney * 0.03))
                                                                      : double(feeRng.range(1, 16) * 5);
                    const double mark = feeRng.unit();
                    // One fee in ten is unpaid, three in ten have no mark, and the rest are paid.
                    const QVariant paid = mark < 0.1 ? QVariant(QStringLiteral("未支付"))
                                                     : (mark < 0.4 ? nullValue() : QVariant(QStringLiteral("已支付")));
                    const int day = std::min(m_days.last(), m.day + (feeRng.chance(0.2) ? feeRng.range(1, 3) : 0));
                    fees.insert({m_days.midnight(day), item, fee, emptyText(), saleNo, paid});
                    feeTotal += fee;
                }
            }

            const bool prepaid = c.card == QStringLiteral("充值扣款");
            const QString howPay = prepaid && rng.chance(0.5) ? QStringLiteral("会员卡") : rng.pickText(kPayWays);
            // buyer + 1 is the CustomId. Profit goes to mrefDef1, the sum of the fees to mrefDef2
            // and the buyer's price type to mintDef2.
            masters.insert({++id, saleNo, saleDate, saleMoney, buyer + 1, howPay,
                c.priceType == 0 && rng.chance(0.8) ? QStringLiteral("自提") : rng.pickText(kSendWays),
                maybe(!sendDate.isEmpty(), sendDate), text(rng.chance(0.05) ? rng.pickText(remarks) : QString()),
                QStringLiteral("0.00"), rng.pickText(kStaff), c.card, rng.pickText(kStaff),
                maybe(rng.chance(0.1), m_days.midnight(m.day)), 0.0,
                SSWR(profit), SSWR(feeTotal), costKnown ? -1 : 0, c.priceType, received, SSWR(saleMoney - received),
                text(c.priceType == 1 && rng.chance(0.3) ? QStringLiteral("HT") + saleNo : QString())});

            // c refers to the plan in m_customers, so points and last sale reach S_CustomInfo when
            // writeCustomers runs.
            if (points != 0) {
                c.nowPoint = SSWR(c.nowPoint + points);
                if (points > 0 || returned)
                    c.totalPoint = SSWR(c.totalPoint + points);
            }
            raise(c.lastSale, saleDate);
        }

        // Ordered by time, with the sale number deciding between payments of the same second.
        std::sort(receipts.begin(), receipts.end());
        Inserter receiptRows(
            m_db, QStringLiteral("S_RECIEVELIST"), {"SaleNo", "RECIEVEDATE", "RECIEVEMONEY", "RECIEVEMEMO"});
        for (const Receipt& r : receipts)
            receiptRows.insert({r.saleNo, r.when, r.amount, text(r.memo)});
        report(QStringLiteral("S_SaleMaster"), masters.rows());
        report(QStringLiteral("S_SaleSlave"), slaves.rows());
        report(QStringLiteral("S_RECIEVELIST"), receiptRows.rows());
        report(QStringLiteral("S_PayoutList (fees)"), fees.rows());
    }

    // --- Expenses and other income ------------------------------------------------------------------------

    void makeExpenses()
    {
        Rng rng(m_options.seed, 12);
        Inserter items(m_db, QStringLiteral("S_PayoutType"), {"PayoutNo", "PayoutName", "PayoutMoney", "PayoutTypeMemo"});
        // Expense items and fee items share one run of numbers from 001.
        int itemNo = 0;
        for (const char* name : kExpenseItems)
            items.insert({QString::asprintf("%03d", ++itemNo), u8(name), 0.0, emptyText()});
        for (const char* name : kFeeItems)
            items.insert({QString::asprintf("%03d", ++itemNo), u8(name), 0.0, emptyText()});

        struct Row
        {
            int day;
            QString name;
            double money;
            QString memo;
            QVariant mark;
            // Compares the day alone. The sorts below have to be stable, or the order within a day
            // could differ between libraries.
            bool operator<(const Row& other) const { return day < other.day; }
        };
        std::vector<Row> payouts;
        // The fixed costs of every month, then the everyday ones of a shop growing busier.
        const double rent = rng.range(30, 120) * 100.0;
        // Goes day by day rather than month by month, so that a part of a month at either end gets
        // those fixed costs whose day lies inside the range.
        for (int day = 0; day < m_days.count(); ++day) {
            const QDate date = m_days.date(day);
            if (date.day() == 1)
                payouts.push_back({day, QStringLiteral("房租"), rent, QString(), QStringLiteral("已支付")});
            if (date.day() == 5)
                payouts.push_back(
                    {day, QStringLiteral("水电费"), SSWR(rng.between(300, 1500)), QString(), QStringLiteral("已支付")});
            if (date.day() == 10)
                payouts.push_back({day, QStringLiteral("员工工资"), rng.range(60, 200) * 100.0,
                    date.toString(QStringLiteral("M月份")), QStringLiteral("已支付")});
        }
        // 20,000 everyday expenses at full size, and at least one at a small scale.
        const int everyday = std::max(1, int(std::lround(20000 * m_options.scale)));
        // Three of the seven entries are empty, so about 43 percent of the expenses have no memo.
        static const char* const memos[] = {"", "", "", "现金", "转账", "发票已收", "月结"};
        for (int i = 0; i < everyday; ++i) {
            const int day = m_days.growing(rng);
            const QString name = rng.pickText(kExpenseItems);
            const double money = SSWR(rng.between(5, 600));
            const QString memo = rng.pickText(memos);
            // Among the everyday expenses, unpaid ones occur within the last 60 days, one in five;
            // older ones are paid.
            const QVariant mark = m_days.last() - day < 60 && rng.chance(0.2) ? QVariant(QStringLiteral("未支付"))
                                                                              : QVariant(QStringLiteral("已支付"));
            payouts.push_back({day, name, money, memo, mark});
        }
        // The monthly costs were added first and stay ahead of the everyday ones of the same day.
        std::stable_sort(payouts.begin(), payouts.end());
        // The fees of makeSales go to this table as well. The rows written here have NULL as
        // SaleNo, since no sale belongs to them.
        Inserter payoutRows(m_db, QStringLiteral("S_PayoutList"),
            {"PayoutDate", "PayoutName", "PayoutMoney", "PayoutListMemo", "SaleNo", "userDefField1"});
        for (const Row& r : payouts)
            payoutRows.insert({m_days.midnight(r.day), r.name, r.money, text(r.memo), nullValue(), r.mark});

        std::vector<Row> incomes;
        const int incomeCount = std::max(1, int(std::lround(3000 * m_options.scale)));
        for (int i = 0; i < incomeCount; ++i) {
            const int day = m_days.growing(rng);
            const QString name = rng.pickText(kIncomeItems);
            incomes.push_back({day, name, SSWR(rng.between(10, 2000)), QString(), QVariant()});
        }
        std::stable_sort(incomes.begin(), incomes.end());
        Inserter incomeRows(
            m_db, QStringLiteral("S_IncomeList"), {"IncomeDate", "IncomeName", "IncomeMoney", "IncomeListMemo"});
        for (const Row& r : incomes)
            incomeRows.insert({m_days.midnight(r.day), r.name, r.money, emptyText()});
        report(QStringLiteral("S_PayoutType"), items.rows());
        report(QStringLiteral("S_PayoutList"), payoutRows.rows());
        report(QStringLiteral("S_IncomeList"), incomeRows.rows());
    }

    // --- Providers and purchases ---------------------------------------------------------------------------

    void makeProviders(Rng& rng)
    {
        Inserter insert(m_db, QStringLiteral("S_GoodsProvider"),
            {"GProviderID", "GProviderNo", "GProviderName", "GProviderAdd", "GWhatSale", "GProviderLink", "GTel",
                "GMobileNo", "GFax", "GEmail", "GOpenBank", "GBankID", "GRateID", "GbankName", "GbankCard", "GRemark",
                "StrDef1", "StrDef2"});
        QSet<QString> names;
        for (int i = 0; i < m_counts.providers; ++i) {
            const City& home = city(rng.chance(0.6) ? m_homeCity : rng.below(int(kCities.size())));
            QString name;
            // Draws again while the name is taken, but no longer once 4,000 names exist, so that a
            // large number of providers cannot stall the loop. A name still taken then gets the
            // provider's number.
            do {
                name = u8(home.name) + rng.pickText(kCompanyBrands) + rng.pickText(kCompanyTrades)
                    + rng.pickWeighted(kCompanySuffixes);
            } while (names.contains(name) && names.size() < 4000);
            if (names.contains(name))
                name += QString::number(i + 1);
            names.insert(name);
            const QString surname = rng.pickWeighted(kSurnames);
            const QString link = surname + rng.pickText(rng.chance(0.5) ? kMaleGiven : kFemaleGiven);
            const QString mobile = rng.pickWeighted(kMobilePrefixes) + rng.digits(8);
            const QString tel = u8(home.areaCode) + QLatin1Char('-') + QString::number(rng.range(2, 8)) + rng.digits(7);
            const bool bank = rng.chance(0.7);
            const QString account = QStringLiteral("62") + rng.digits(17);
            insert.insert({i + 1, QString::asprintf("GYS%04d", i + 1), name,
                u8(home.name) + rng.pickText(kRoads) + QStringLiteral("%1号").arg(rng.range(1, 300)),
                rng.pickText(kGoodsBrands) + QStringLiteral("系列"), link, tel, mobile,
                text(rng.chance(0.3) ? tel : QString()),
                text(rng.chance(0.4) ? QStringLiteral("sales%1@example.com").arg(i + 1) : QString()),
                text(bank ? QStringLiteral("中国工商银行") + u8(home.name) + QStringLiteral("支行") : QString()),
                text(bank ? account : QString()), text(bank ? QStringLiteral("91") + rng.digits(16) : QString()),
                text(rng.chance(0.3) ? link : QString()),
                text(rng.chance(0.3) ? QStringLiteral("62") + rng.digits(17) : QString()),
                text(rng.chance(0.1) ? QStringLiteral("月结30天") : QString()),
                text(rng.chance(0.3) ? QStringLiteral("中国农业银行") : QString()), text(bank ? name : QString())});
        }
        report(QStringLiteral("S_GoodsProvider"), insert.rows());
    }

    void makePurchases()
    {
        Rng rng(m_options.seed, 12);
        makeProviders(rng);
        // The first providers deliver more than the later ones: of 300, the first weighs 1/3 and
        // the last 1/302.
        WeightedIndex providerPick;
        for (int i = 0; i < m_counts.providers; ++i)
            providerPick.add(1.0 / (i + 3.0));

        const int count = m_counts.purchases;
        std::vector<Moment> moments;
        for (int i = 0; i < count; ++i) {
            const int day = m_days.growing(rng);
            moments.push_back({day, Days::shopSecond(rng), i});
        }
        std::sort(moments.begin(), moments.end());
        std::vector<int> lineCounts(static_cast<size_t>(count));
        long long total = 0;
        for (int& n : lineCounts) {
            // Like the lines of the sales, with other bounds: a draw of 0.5 gives 1 + int(0.693 *
            // 6.5) = 5 lines, and 30 is the most.
            n = std::min(30, 1 + int(-std::log(1.0 - rng.unit()) * 6.5));
            total += n;
        }
        // Ends under the same condition as in makeSales, here between one and 30 lines per
        // purchase.
        while (total != m_counts.purchaseLines) {
            int& n = lineCounts[size_t(rng.below(count))];
            if (total < m_counts.purchaseLines && n < 30) {
                ++n;
                ++total;
            } else if (total > m_counts.purchaseLines && n > 1) {
                --n;
                --total;
            }
        }

        /** One purchase line, written once the cost steps are known. */
        struct PLine
        {
            // Index in the sorted moments, so one less than the BuyMasterID.
            int purchase = 0;
            int goods = 0;
            double quantity = 0;
            double price = 0;
            int costStep = 0; // the id of the step's first line (lines are written in order from id 1)
            // This field and those below describe the purchase step as a whole, so the lines of
            // one step hold the same values.
            double stockBefore = 0;
            QVariant costBefore;
            QVariant costAfter;
            QVariant lastPriceBefore;
        };
        std::vector<PLine> plines;
        // Counts the purchase lines of each item, so that its sold quantity can be shared out over
        // them.
        std::vector<int> linesOfGoods(m_goods.size(), 0);
        for (const Moment& m : moments) {
            std::vector<int> chosen;
            for (int k = 0; k < lineCounts[size_t(m.index)]; ++k) {
                int g = pickGoods(rng, m.day);
                // Now and then the same goods twice on one purchase (a second scan); else other goods.
                if (!chosen.empty() && rng.chance(0.02)) {
                    g = chosen.back();
                } else {
                    for (int tries = 0; tries < 8 && std::find(chosen.begin(), chosen.end(), g) != chosen.end();
                         ++tries)
                        g = pickGoods(rng, m.day);
                }
                chosen.push_back(g);
                ++linesOfGoods[size_t(g)];
                PLine line;
                // The place in the sorted list and not m.index. The numbers therefore rise through
                // plines, and the lines of one purchase stand together, which the walk and the
                // writing below rely on.
                line.purchase = int(&m - moments.data());
                line.goods = g;
                plines.push_back(line);
            }
        }
        // Quantities that keep up with the sales; prices around the planned cost.
        for (PLine& l : plines) {
            const Goods& g = m_goods[size_t(l.goods)];
            // Shares what was sold over the item's purchase lines: 120 sold and four lines make 30
            // each, bought as 27 to 42. Without net sales it is 5 to 40.
            const double each = g.sold > 0 ? g.sold / linesOfGoods[size_t(l.goods)] : rng.range(5, 40);
            double q = std::max(1.0, std::round(each * rng.between(0.9, 1.4)));
            // Goods sold by 斤 are bought in halves and at least 0.5, the others in whole pieces
            // and at least one.
            if (g.unit == QStringLiteral("斤"))
                q = std::max(0.5, std::round(each * rng.between(0.9, 1.4) * 2) / 2);
            l.quantity = q;
            // An unknown cost is replaced by 60 percent of the shop price, so that the purchase
            // has a price to start from.
            const double base = g.cost > 0 ? g.cost : SSWR(g.price * 0.6);
            l.price = std::max(0.01, SSWR(base * rng.between(0.95, 1.05)));
        }

        // Each goods item's stock, cost and last purchase price through its sales and purchases in time order.
        std::vector<std::vector<int>> linesByGoods(m_goods.size());
        // The indexes go in rising, so that the list of each item is in time order like plines.
        for (int i = 0; i < int(plines.size()); ++i)
            linesByGoods[size_t(plines[size_t(i)].goods)].push_back(i);
        for (int g = 0; g < int(m_goods.size()); ++g) {
            const std::vector<int>& mine = linesByGoods[size_t(g)];
            if (mine.empty())
                continue;
            Goods& goods = m_goods[size_t(g)];
            const std::vector<std::pair<qint64, double>>& sales = m_goodsSales[size_t(g)];
            // Gives the purchase time on the same scale as the moments in m_goodsSales.
            const auto momentOf = [&](int line) {
                const Moment& m = moments[size_t(plines[size_t(line)].purchase)];
                return qint64(m.day) * kDaySeconds + m.second;
            };
            // Walks the item's history; `visit` sees each purchase step with the stock before it.
            const auto walk = [&](double start, const std::function<void(size_t, size_t, double)>& visit) {
                double stock = start;
                double lowest = start;
                size_t s = 0;
                // Lines from i up to j are the item's lines on one purchase and form one step.
                // Sales before the purchase are taken off first; one in the same second counts as
                // later.
                for (size_t i = 0; i < mine.size();) {
                    size_t j = i;
                    while (j < mine.size() && plines[size_t(mine[j])].purchase == plines[size_t(mine[i])].purchase)
                        ++j;
                    const qint64 at = momentOf(mine[i]);
                    for (; s < sales.size() && sales[s].first < at; ++s) {
                        stock -= sales[s].second;
                        lowest = std::min(lowest, stock);
                    }
                    visit(i, j, stock);
                    // Added after visit, which has to see the stock before the purchase.
                    for (size_t k = i; k < j; ++k)
                        stock += plines[size_t(mine[k])].quantity;
                    i = j;
                }
                // Sales after the last purchase still lower the stock, and they can set the lowest
                // point.
                for (; s < sales.size(); ++s) {
                    stock -= sales[s].second;
                    lowest = std::min(lowest, stock);
                }
                return std::pair {stock, lowest};
            };
            // A first walk from zero shows how far the stock would fall. If 12 are sold before the
            // first purchase, it falls to -12, so the item has to start with at least 12 to stay
            // at zero or above.
            const double lowest = walk(0, [](size_t, size_t, double) {}).second;
            // The further 0 to 30 pieces keep the lowest point from being exactly zero for each
            // item.
            const double start = std::max(0.0, -lowest) + rng.range(0, 30);
            double cost = goods.cost;
            QVariant lastPrice;
            // The second walk begins with the real stock. cost and lastPrice pass from one step to
            // the next, and the values before and after each step are noted on its lines.
            const double finalStock = walk(start, [&](size_t i, size_t j, double stock) {
                QList<BuyCost::Line> lines;
                for (size_t k = i; k < j; ++k)
                    lines << BuyCost::Line {plines[size_t(mine[k])].price, plines[size_t(mine[k])].quantity, {}};
                // NULL marks an unknown cost, in this call and in the column CostBefore.
                const QVariant before = cost > 0 ? QVariant(cost) : QVariant();
                // The lines of the step go in together with the stock before them. When no cost
                // comes back, the present one stays.
                const double after = BuyCost::cost(BuyCost::WeightedAverage, stock, before, lines, 2).value_or(cost);
                for (size_t k = i; k < j; ++k) {
                    PLine& l = plines[size_t(mine[k])];
                    // Lines get their ids from 1 in the order of plines, so index 41 becomes id
                    // 42. A second line of the same step stores 42 too.
                    l.costStep = mine[i] + 1;
                    l.stockBefore = stock;
                    l.costBefore = before;
                    l.costAfter = after;
                    l.lastPriceBefore = lastPrice;
                }
                cost = after;
                lastPrice = lines.last().price;
            }).first;
            // Tells writeGoods to use the values set here instead of made-up ones.
            goods.bought = true;
            goods.stock = std::round(finalStock * 1e6) / 1e6;
            goods.cost = cost;
            goods.lastPrice = lastPrice.toDouble();
        }

        Inserter masters(m_db, QStringLiteral("S_BuyMaster"),
            {"BuyMasterID", "BuyNo", "BuyDate", "BuyMoney", "GProviderID", "BuySubject", "BuyRemark", "StrDef1",
                "StrDef2", "StrDef3", "NOTPAY", "PAYMONEY"});
        Inserter slaves(m_db, QStringLiteral("S_BuySlave"),
            {"BuySlaveID", "BuyNo", "GoodsLibId", "BuySlavePrice", "BuySlaveAmount", "BuySlaveMoney", "BuySlaveRemark",
                "CostStep", "StockBefore", "CostBefore", "CostAfter", "LastPriceBefore", "CostRule"});
        Inserter payments(
            m_db, QStringLiteral("S_BUYPAYLIST"), {"BUYNO", "BUYPAYDATE", "BUYPAYMONEY", "BUYPAYMEMO", "BUYPAYDEF1"});
        static const char* const subjects[] = {"补货", "月度进货", "新品进货", "节前备货", "退换货补发"};
        int serialDay = -1;
        int serial = 0;
        // Moves through plines once, alongside the purchases. This works because the lines stand
        // in the order of their purchases.
        size_t next = 0;
        for (int p = 0; p < count; ++p) {
            const Moment& m = moments[size_t(p)];
            // Counts per day like the sale numbers and needs the same time order.
            serial = m.day == serialDay ? serial + 1 : 1;
            serialDay = m.day;
            const QString buyNo = m_days.compact(m.day) + QString::asprintf("%04d", serial);
            const QString buyDate = m_days.stamp(m.day, m.second);
            double sum = 0;
            for (; next < plines.size() && plines[next].purchase == p; ++next) {
                const PLine& l = plines[next];
                const double money = SSWR(l.price * l.quantity);
                sum += money;
                slaves.insert({int(next) + 1, buyNo, l.goods + 1, l.price, l.quantity, money, emptyText(), l.costStep,
                    l.stockBefore, l.costBefore, l.costAfter, l.lastPriceBefore, int(BuyCost::WeightedAverage)});
            }
            const double buyMoney = SSWR(sum);
            const QString staff = rng.pickText(kStaff);
            // Paid at once, paid later in one or two parts, or still (partly) open.
            const int age = m_days.last() - m.day;
            double paid = 0;
            QString paidDate;
            // Writes the payment at once, unlike the receipts of the sales, and keeps the sum so
            // far and the time of the latest payment for the purchase row.
            const auto pay = [&](int day, int second, double amount, const QString& memo) {
                const QString when = m_days.stamp(day, std::min(kDaySeconds - 1, second));
                payments.insert({buyNo, when, amount, text(memo), staff});
                paid = SSWR(paid + amount);
                paidDate = when;
            };
            if (rng.chance(0.75)) {
                pay(m.day, m.second, buyMoney, QString());
            } else if (age > 0 && rng.chance(0.6)) {
                // age is above 0 here, so the payment falls between the next day and the last day,
                // and at most 60 days after the purchase.
                const int first = m.day + rng.range(1, std::max(1, std::min(age, 60)));
                if (rng.chance(0.4) && first < m_days.last()) {
                    const double part = SSWR(buyMoney * rng.between(0.3, 0.7));
                    pay(first, Days::shopSecond(rng), part, QStringLiteral("预付款"));
                    const int second = first + rng.range(1, std::max(1, std::min(m_days.last() - first, 30)));
                    pay(second, Days::shopSecond(rng), SSWR(buyMoney - part), QStringLiteral("尾款"));
                } else {
                    pay(first, Days::shopSecond(rng), buyMoney, QString());
                }
            } else if (rng.chance(0.5)) {
                pay(m.day, m.second, SSWR(buyMoney * rng.between(0.2, 0.8)), QStringLiteral("部分付款"));
            }
            // Open and paid amounts add up to the purchase. The time of the last payment is stored
            // in StrDef2 once nothing is open.
            const double open = SSWR(buyMoney - paid);
            masters.insert({p + 1, buyNo, buyDate, buyMoney, providerPick.pick(rng) + 1,
                text(rng.chance(0.4) ? rng.pickText(subjects) : QString()),
                text(rng.chance(0.05) ? QStringLiteral("货到付款") : QString()), QStringLiteral("0.00"),
                maybe(open <= 0, paidDate), staff, open, paid});
        }
        report(QStringLiteral("S_BuyMaster"), masters.rows());
        report(QStringLiteral("S_BuySlave"), slaves.rows());
        report(QStringLiteral("S_BUYPAYLIST"), payments.rows());
    }

    // --- Sent messages ---------------------------------------------------------------------------------------

    void makeSentMessages()
    {
        Rng rng(m_options.seed, 9);
        struct Message
        {
            int customer; // -1: a number outside the book
            QString number;
            QString text;
            QString sender;
            // Drawn as 30 to 60 for a failed message and 3 to 10 for one that went out.
            int operateTime;
            bool ok;
        };
        std::vector<Moment> moments;
        std::vector<Message> messages;
        const int total = m_counts.sentMessages;
        // The index is taken before the message is appended, so that it points to that message
        // after the moments are sorted.
        const auto add = [&](int day, int second, Message message) {
            moments.push_back({day, second, int(messages.size())});
            messages.push_back(std::move(message));
        };
        // Group sends: one text to many customers, one after another through the modem.
        const int grouped = total * 7 / 10;
        // Goes on until seventy percent of the messages come from group sends. Groups may turn out
        // smaller than planned, so their number is not fixed.
        while (int(messages.size()) < grouped) {
            const int day = m_days.growing(rng);
            const int start = rng.range(9 * 3600, 16 * 3600);
            const int interval = rng.range(5, 12);
            const int reach = m_registered[size_t(day)];
            // Between 0.2 and 2 percent of the customers registered by then, but at least 5. Of
            // 50,000 that is 100 to 1,000.
            const int wanted = std::max(5, int(reach * rng.between(0.002, 0.02)));
            // How many sendings fit before midnight. The 2 is the most that spent / 4 adds to the
            // interval for a message that went out.
            const int room = (kDaySeconds - 1 - start) / (interval + 2);
            const int size = std::min({wanted, room, grouped - int(messages.size())});
            const char* pattern = campaignText(rng, m_days.date(day).month());
            const QString sender = rng.pickText(kPhoneNames);
            QSet<int> sent;
            int second = start;
            // k counts tries. A customer without a number, or one already reached, uses up a try,
            // so the group can be smaller than size.
            for (int k = 0; k < size; ++k) {
                const int index = pickCustomer(rng, day);
                const Customer& c = m_customers[size_t(index)];
                if (c.mobile.isEmpty() || sent.contains(index))
                    continue;
                sent.insert(index);
                const bool ok = rng.chance(0.97);
                const int spent = ok ? rng.range(3, 10) : rng.range(30, 60);
                add(day, second, {index, c.mobile, fill(rng, pattern, &c, day).left(200), sender, spent, ok});
                // A failed message adds up to 15 seconds, more than the estimate for room allows,
                // so the time is capped at the last second of the day.
                second = std::min(kDaySeconds - 1, second + interval + spent / 4);
            }
        }
        // Single messages: notices to one customer, a few to numbers outside the book.
        while (int(messages.size()) < total) {
            const int day = m_days.growing(rng);
            const bool ok = rng.chance(0.96);
            const int spent = ok ? rng.range(3, 10) : rng.range(30, 60);
            const int second = Days::shopSecond(rng);
            if (rng.chance(0.05)) {
                // mobileNumber gives numbers not used so far, so this one belongs to no customer.
                const QString number = mobileNumber(rng);
                const QString message = fill(rng, rng.pick(kSingleTexts), nullptr, day);
                // There is no customer to address, so fill() left the mark in the text and it is
                // cut out here.
                add(day, second,
                    {-1, number, QString(message).remove(QStringLiteral("{salute}")).left(200), QStringLiteral("默认"),
                        spent, ok});
                continue;
            }
            const int index = pickCustomer(rng, day);
            const Customer& c = m_customers[size_t(index)];
            if (c.mobile.isEmpty())
                continue;
            const QString message = fill(rng, rng.pick(kSingleTexts), &c, day);
            add(day, second, {index, c.mobile, message.left(200), QStringLiteral("默认"), spent, ok});
        }
        std::sort(moments.begin(), moments.end());

        Inserter insert(m_db, QStringLiteral("S_SmsLog"),
            {"isOk", "OperateTime", "SmsInfo", "MobileNo", "nodeName", "CustomName", "MobileType", "mobileSend",
                "CurTime"});
        for (const Moment& m : moments) {
            const Message& msg = messages[size_t(m.index)];
            // nullptr for a number outside the book. Directory and name then stay empty, and the
            // carrier is worked out from the number.
            Customer* c = msg.customer >= 0 ? &m_customers[size_t(msg.customer)] : nullptr;
            insert.insert({msg.ok ? QStringLiteral("是") : QStringLiteral("否"), msg.operateTime, msg.text, msg.number,
                text(c ? nodeName(c->node) : QString()), text(c ? c->name : QString()),
                c ? text(c->carrier) : text(GetMobileCarrier(msg.number)), msg.sender, m_days.stamp(m.day, m.second)});
            // Messages that failed leave no stamp on the customer.
            if (c && msg.ok) {
                // The sending stamps every customer with that number.
                for (Customer* same : customersWithMobile(msg.number))
                    raise(same->lastSms, m_days.midnight(m.day));
            }
        }
        report(QStringLiteral("S_SmsLog"), insert.rows());
    }

    // Picks among the texts of the month and those with month 0, which fit the whole year. The
    // table must offer at least one text for each month, as an empty list has nothing to pick.
    static const char* campaignText(Rng& rng, int month)
    {
        std::vector<const char*> fitting;
        for (const Seasonal& text : kCampaignTexts) {
            if (text.month == 0 || text.month == month)
                fitting.push_back(text.text);
        }
        return fitting[size_t(rng.below(int(fitting.size())))];
    }

    // Builds the index from numbers to customers at its first use, so the numbers must not change
    // after that. The pointers lead into m_customers, which must not grow while they are in use.
    std::vector<Customer*> customersWithMobile(const QString& number)
    {
        if (m_byMobile.isEmpty()) {
            for (int i = 0; i < int(m_customers.size()); ++i) {
                if (!m_customers[size_t(i)].mobile.isEmpty())
                    m_byMobile.insert(m_customers[size_t(i)].mobile, i);
            }
        }
        std::vector<Customer*> out;
        for (int index : m_byMobile.values(number))
            out.push_back(&m_customers[size_t(index)]);
        return out;
    }

    // --- Calls ---------------------------------------------------------------------------------------------

    void makeCalls()
    {
        Rng rng(m_options.seed, 10);
        std::vector<Moment> moments;
        for (int i = 0; i < m_counts.calls; ++i)
            moments.push_back({m_days.growing(rng), Days::shopSecond(rng), i});
        std::sort(moments.begin(), moments.end());

        Inserter insert(m_db, QStringLiteral("S_TelRecord"),
            {"TelRecordID", "CustomId", "FileName", "RecordTime", "userDefField1", "userDefField2", "userDefField3",
                "userDefField4", "userDefField5", "userDefField6", "userDefField7", "userDefField10"});
        const QString homeArea = QString::fromLatin1(city(m_homeCity).areaCode);
        int id = 0;
        for (const Moment& m : moments) {
            // One draw settles the line and the direction: 40 percent landline in, 10 percent
            // landline out, 35 percent mobile in and 15 percent mobile out.
            const double r = rng.unit();
            const bool landline = r < 0.5;
            const bool incoming = landline ? r < 0.4 : r < 0.85;
            int customer = -1;
            if (rng.chance(0.7)) {
                // The customer is kept if it has a number of the drawn kind. Otherwise the call
                // belongs to a stranger and gets -1 as CustomId.
                const int index = pickCustomer(rng, m.day);
                const Customer& c = m_customers[size_t(index)];
                if (landline ? !c.landline.isEmpty() : !c.mobile.isEmpty())
                    customer = index;
            }
            const Customer* c = customer >= 0 ? &m_customers[size_t(customer)] : nullptr;
            QString area;
            QString local;
            QString mobile;
            if (landline) {
                const int place = c ? c->city : pickCity(rng, -1);
                area = c ? c->areaCode : QString::fromLatin1(city(place).areaCode);
                local = c ? c->landline : localNumber(rng, place);
            } else {
                mobile = c ? c->mobile : mobileNumber(rng);
            }
            // Local callers come without their area code.
            const QString received = landline ? (area == homeArea ? local : area + local) : mobile;
            // Applies to mobile calls alone. Such a call has a record time without a file, and a 1
            // in userDefField7.
            const bool downloaded = !landline && rng.chance(0.3);
            QString kind;
            if (landline)
                kind = incoming ? QStringLiteral("座机来电") : QStringLiteral("座机去电");
            else if (incoming && downloaded && rng.chance(0.25))
                kind = QStringLiteral("未接手机来电");
            else
                kind = incoming ? QStringLiteral("手机来电") : QStringLiteral("手机去电");
            const int duration = rng.range(8, 600);
            // 125 seconds become 0:02:05; the hours have no leading zero.
            const QString durationText = QStringLiteral("%1:%2:%3")
                                             .arg(duration / 3600)
                                             .arg(duration / 60 % 60, 2, 10, QLatin1Char('0'))
                                             .arg(duration % 60, 2, 10, QLatin1Char('0'));
            QString file;
            QString recordTime;
            if (landline && rng.chance(0.35)) {
                const QDate d = m_days.date(m.day);
                const int s = m.second;
                // The name joins the customer's id, or a stranger's number, with the date and
                // time, whose parts have no leading zeros.
                file = QStringLiteral("/home/shop/OrvaneCRM/Record/%1_%2%3%4%5%6%7.ogg")
                           .arg(c ? QString::number(customer + 1) : received)
                           .arg(d.year())
                           .arg(d.month())
                           .arg(d.day())
                           .arg(s / 3600)
                           .arg(s / 60 % 60)
                           .arg(s % 60);
                recordTime = durationText;
            } else if (downloaded) {
                recordTime
                    = kind == QStringLiteral("未接手机来电") || rng.chance(0.2) ? QStringLiteral("0") : durationText;
            }
            insert.insert({++id, c ? customer + 1 : -1, text(file), text(recordTime), received, kind, text(area),
                text(landline ? local : QString()), text(mobile),
                text(rng.chance(0.2) ? rng.pickText(kCallSummaries) : QString()),
                text(downloaded ? QStringLiteral("1") : QString()), m_days.stamp(m.day, m.second)});
            // Calls made by the shop count as a contact with the customer; incoming ones do not.
            if (c && !incoming && kind != QStringLiteral("未接手机来电"))
                raise(m_customers[size_t(customer)].lastTrace, m_days.midnight(m.day));
        }
        report(QStringLiteral("S_TelRecord"), insert.rows());
    }

    void writeRecordIds()
    {
        // Stores the last event number for resource 1, the one that addEvent writes. It must run
        // after the last event is made.
        exec(QStringLiteral("insert into RecordIDS (ResourceID, EventID) values (1, ?)"), {m_lastEvent});
    }

    void report(const QString& table, int rows)
    {
        if (m_progress)
            m_progress(QStringLiteral("  %1: %2 rows").arg(table).arg(rows));
    }

    QSqlDatabase m_db;
    Options m_options;
    Counts m_counts;
    Days m_days;
    Progress m_progress;

    // Index plus one is the ClassId, which the node fields hold.
    std::vector<Directory> m_directories;
    std::vector<double> m_directoryWeights;
    WeightedIndex m_directoryPick;
    int m_homeCity = 0;
    QString m_shopName;
    QString m_shopTel;
    std::vector<Goods> m_goods;
    // Entries in the order of m_goods, so that a pick is an index into it.
    WeightedIndex m_goodsPick;
    std::vector<std::vector<std::pair<qint64, double>>> m_goodsSales; // per goods: (moment, quantity) of each sale line
    // In order of registration, the walk-in customer first. It no longer grows after
    // planCustomers, and the later steps keep indexes and references into it.
    std::vector<Customer> m_customers;
    WeightedIndex m_activity;
    std::vector<int> m_registered;
    // Mobile numbers given out so far, to customers and to strangers.
    QSet<QString> m_mobiles;
    QMultiHash<QString, int> m_byMobile;
    // Id of the last event written. It runs on through makeHistory and writeCustomers.
    int m_lastEvent = 0;
};

} // namespace

Counts countsFor(double scale)
{
    // Rounds to whole rows but keeps a lower limit. A scale of 0.01 gives 1,000 customers and
    // 1,500 sales, but 20 providers instead of 3.
    const auto scaled = [scale](double full, int least) { return std::max(least, int(std::lround(full * scale))); };
    Counts c;
    // Two is the least: the walk-in customer and another one that pickCustomer can return.
    c.customers = scaled(100000, 2);
    c.contacts = scaled(300000, 0);
    c.sales = scaled(150000, 1);
    // Not below the number of sales, since a sale has at least one line and makeSales would
    // otherwise search for the total without end.
    c.saleLines = std::max(c.sales, scaled(1000000, 1));
    c.sentMessages = scaled(200000, 0);
    c.calls = scaled(50000, 0);
    c.providers = scaled(300, 20);
    c.purchases = scaled(20000, 1);
    // The same bound for the lines of the purchases.
    c.purchaseLines = std::max(c.purchases, scaled(150000, 1));
    return c;
}

// Returns true when the database stands under its final name. Otherwise it returns false and puts
// the reason into error, which may be null. The work is done in a file with .part added to the
// name, so that an unfinished database does not appear under the name of the output.
bool generate(const QString& emptyDatabase, const QString& output, const Options& options, const Progress& progress,
    QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Written as a negation so that NaN is turned down too, for which scale > 0 is false.
    if (!(options.scale > 0) || options.years < 1)
        return fail(QStringLiteral("scale must be above 0 and years at least 1"));
    const QString partial = output + QStringLiteral(".part");
    // QFile::copy does not overwrite a file, so the rest of an interrupted run has to go first.
    QFile::remove(partial);
    if (!QFile::copy(emptyDatabase, partial))
        return fail(QStringLiteral("cannot copy %1 to %2").arg(emptyDatabase, partial));
    // The copy takes over the permissions of its source, which may be read-only.
    QFile(partial).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Collects the text of whatever goes wrong below. Empty after the connection is closed means
    // success.
    QString problem;
    if (Db::open(kConnection, partial, Db::OpenMode::ReadWrite, &problem)) {
        const QSqlDatabase db = Db::connection(kConnection);
        try {
            // Nothing to protect until the file is complete: no journal, no syncing, a large cache.
            for (const char* pragma :
                {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-262144"}) {
                if (!Db::exec(db, QString::fromLatin1(pragma), {}, &problem))
                    throw Failure {problem};
            }
            // The Generator is a temporary, so its copy of the connection is gone before the
            // journal mode is set and the database closed.
            Generator(db, options, progress).run();
            // The file is shipped like the empty database: a single file.
            if (!Db::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &problem))
                throw Failure {problem};
            problem.clear();
        } catch (const Failure& failure) {
            problem = failure.text;
        }
    }
    // db has left its scope, so no copy of the connection is held here when it closes. The file
    // has to be closed before it is deleted or renamed, which some systems refuse for an open
    // file.
    Db::close(kConnection);
    if (!problem.isEmpty()) {
        QFile::remove(partial);
        return fail(problem);
    }
    // QFile::rename does not overwrite either. The old output is removed here and not earlier, so
    // a run that fails while generating leaves it in place.
    QFile::remove(output);
    if (!QFile::rename(partial, output))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return true;
}

} // namespace LargeDb
