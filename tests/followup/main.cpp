#include <QApplication>

int runLunarTests(int argc, char** argv);
int runFestivalTests(int argc, char** argv);
int runReminderTests(int argc, char** argv);
int runCalendarStoreTests(int argc, char** argv);
int runMySchTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    for (auto run : {runLunarTests, runFestivalTests, runReminderTests, runCalendarStoreTests, runMySchTests})
        failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
