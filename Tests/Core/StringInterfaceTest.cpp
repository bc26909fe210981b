/*
 * Checks parameters that are set and read by name as text, through command objects kept in a
 * dictionary that all objects of one class name share. A constructor calls createParamDictionary,
 * which returns true just for the call that made the dictionary, and the parameters are added
 * then. Later calls such as setParameter find the command by name and pass it the object as an
 * untyped target, which ownerOf turns back into the owner. Dictionaries outlive the objects and
 * stay until cleanupDictionary, so tests that depend on a first registration use class names of
 * their own.
 */
#include <VeskStringConverter.h>
#include <VeskStringInterface.h>

#include "VeskTestSupport.h"

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Vesk;

namespace {

// A small parameterised class, with the usual static commands and a dictionary filled by the first
// instance. "size" depends on "unit", so the order of copying matters.
class Widget : public StringInterface {
public:
    // Commands hold no state and work on the target they are given, so one static instance serves
    // all widgets.
    class CmdUnit : public ParamCommand {
    public:
        String doGet(const void* target) const override { return ownerOf<Widget>(target).mUnit; }
        void doSet(void* target, const String& val) override { ownerOf<Widget>(target).mUnit = val; }
    };
    class CmdSize : public ParamCommand {
    public:
        // Kept in millimetres; read and written in the current unit.
        String doGet(const void* target) const override
        {
            const Widget& w = ownerOf<Widget>(target);
            // Integer division drops the remainder: in cm, 40 mm reads as "4" and so would 45 mm.
            return StringConverter::toString(w.mUnit == "cm" ? w.mSizeMm / 10 : w.mSizeMm);
        }
        void doSet(void* target, const String& val) override
        {
            Widget& w = ownerOf<Widget>(target);
            const int v = StringConverter::parseInt(val);
            // The text is taken in the unit set at this moment, so "4" stores 40 in cm but 4 in
            // mm. Set the unit first.
            w.mSizeMm = w.mUnit == "cm" ? v * 10 : v;
        }
    };
    class CmdName : public ParamCommand {
    public:
        String doGet(const void* target) const override { return ownerOf<Widget>(target).mLabel; }
        void doSet(void* target, const String& val) override { ownerOf<Widget>(target).mLabel = val; }
    };

    // The dictionary is given the addresses of these commands and outlives the widgets, so they
    // must be static and not members of an object.
    static CmdUnit msCmdUnit;
    static CmdSize msCmdSize;
    static CmdName msCmdName;
    static int msFills;

    // Each test can pass an unused name and so start with a new dictionary.
    explicit Widget(const String& className = "Widget")
    {
        // This has to come first, as it attaches the object to the dictionary that
        // addBaseParameters fetches. Adding without checking the result would register the three
        // names again for every widget, because duplicates are not refused.
        mCreated = createParamDictionary(className);
        if (mCreated) {
            ++msFills;
            addBaseParameters();
        }
    }

    bool mCreated = false;
    String mUnit = "mm";
    int mSizeMm = 0;
    String mLabel;

protected:
    void addBaseParameters()
    {
        // Works on the dictionary the object is attached to now, so FancyWidget can call it again
        // to fill its own.
        ParamDictionary* dict = getParamDictionary();
        // The order of these calls is the order in which copyParametersTo copies, so "unit" has to
        // stay before "size".
        dict->addParameter(ParameterDef("unit", "Unit of the size: mm or cm.", PT_STRING), &msCmdUnit);
        dict->addParameter(ParameterDef("size", "Size in the current unit.", PT_INT), &msCmdSize);
        dict->addParameter(ParameterDef("label", "Free text.", PT_STRING), &msCmdName);
    }
};
Widget::CmdUnit Widget::msCmdUnit;
Widget::CmdSize Widget::msCmdSize;
Widget::CmdName Widget::msCmdName;
int Widget::msFills = 0;

// Derived class: its own dictionary, with the base parameters first.
class FancyWidget : public Widget {
public:
    class CmdGlow : public ParamCommand {
    public:
        String doGet(const void* target) const override
        {
            return StringConverter::toString(ownerOf<FancyWidget>(target).mGlow);
        }
        void doSet(void* target, const String& val) override
        {
            ownerOf<FancyWidget>(target).mGlow = StringConverter::parseBool(val);
        }
    };
    static CmdGlow msCmdGlow;

    // The base constructor attaches the object to a dictionary under this other name. The call in
    // the body then moves it to the one named "FancyWidget", which needs the base parameters added
    // again.
    FancyWidget() : Widget("FancyWidgetBase-unused")
    {
        if (createParamDictionary("FancyWidget")) {
            addBaseParameters();
            getParamDictionary()->addParameter(ParameterDef("glow", "", PT_BOOL), &msCmdGlow);
        }
    }
    bool mGlow = false;
};
FancyWidget::CmdGlow FancyWidget::msCmdGlow;

// StringInterface as the second base: its subobject does not start at the object's address, so a command
// that cast the untyped target straight to its class would write into the wrong bytes.
struct Payload {
    virtual ~Payload() = default;
    // Known values that would change if a command wrote to the wrong offset.
    double mOther[4] = {1, 2, 3, 4};
};

class SecondBase : public Payload, public StringInterface {
public:
    class CmdValue : public ParamCommand {
    public:
        String doGet(const void* target) const override
        {
            return StringConverter::toString(ownerOf<SecondBase>(target).mValue);
        }
        void doSet(void* target, const String& val) override
        {
            ownerOf<SecondBase>(target).mValue = StringConverter::parseReal(val);
        }
    };
    static CmdValue msCmdValue;

    SecondBase()
    {
        if (createParamDictionary("SecondBase"))
            getParamDictionary()->addParameter(ParameterDef("value", "A real.", PT_REAL), &msCmdValue);
    }
    float mValue = 0;
};
SecondBase::CmdValue SecondBase::msCmdValue;

// Never creates a dictionary, so it stands for an object without parameters.
class Plain : public StringInterface { };

} // namespace

TEST(StringInterface, DictionaryIsFilledOnceAndShared)
{
    // The counter is static and keeps counting across tests, so only the difference means
    // anything.
    const int fillsBefore = Widget::msFills;
    Widget first("SharedWidget");
    Widget second("SharedWidget");
    EXPECT_TRUE(first.mCreated);
    EXPECT_FALSE(second.mCreated);
    EXPECT_EQ(Widget::msFills, fillsBefore + 1);
    EXPECT_EQ(first.getParamDictionary(), second.getParamDictionary());
    EXPECT_EQ(second.getParameters().size(), 3u);

    // Each object keeps its own values behind the shared commands.
    EXPECT_TRUE(first.setParameter("label", "one"));
    EXPECT_TRUE(second.setParameter("label", "two"));
    EXPECT_EQ(first.getParameter("label"), "one");
    EXPECT_EQ(second.getParameter("label"), "two");

    // A copy shares the class's dictionary too.
    Widget copy(first);
    EXPECT_EQ(copy.getParamDictionary(), first.getParamDictionary());
    EXPECT_EQ(copy.getParameter("label"), "one");
    Plain plain;
    // Assigning just the interface part carries the dictionary pointer over, even to an object
    // that had none.
    static_cast<StringInterface&>(plain) = first;
    EXPECT_EQ(plain.getParamDictionary(), first.getParamDictionary());
}

TEST(StringInterface, DefinitionsKeepOnlyNameAndTypeInOrder)
{
    FancyWidget fancy;
    const ParameterList& defs = fancy.getParameters();
    // Stops the test on a wrong size, since the loop below indexes four entries.
    ASSERT_EQ(defs.size(), 4u);
    const char* names[] = {"unit", "size", "label", "glow"};
    const ParameterType types[] = {PT_STRING, PT_INT, PT_STRING, PT_BOOL};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(defs[i].name, names[i]);
        EXPECT_EQ(defs[i].paramType, types[i]);
    }
    static_assert(sizeof(ParameterType) == 4, "stored as a 32-bit value");
    // Registered values of the kinds the engine assigns.
    EXPECT_EQ(PT_BOOL, 0);
    EXPECT_EQ(PT_REAL, 1);
    EXPECT_EQ(PT_INT, 2);
    EXPECT_EQ(PT_UNSIGNED_INT, 3);
    EXPECT_EQ(PT_STRING, 8);
    EXPECT_EQ(PT_VECTOR3, 9);
    EXPECT_EQ(PT_COLOURVALUE, 13);

    EXPECT_TRUE(fancy.setParameter("glow", "yes"));
    EXPECT_TRUE(fancy.mGlow);
    // Reading formats the stored value anew, so "yes" comes back as "true".
    EXPECT_EQ(fancy.getParameter("glow"), "true");
    EXPECT_TRUE(fancy.setParameter("size", "5"));
    EXPECT_EQ(fancy.mSizeMm, 5);
}

TEST(StringInterface, UnknownNamesNullCommandsAndNoDictionary)
{
    LogManager logManager;
    // Set up before the calls below so that it sees whatever they log. The log manager is declared
    // first and is therefore destroyed last.
    VeskTest::LogCapture capture(logManager.createLog("params.log", true, false, true));

    Widget w("NullCommandWidget");
    // A null command is accepted at registration. Using the name then fails quietly, just as an
    // unknown name does.
    w.getParamDictionary()->addParameter(ParameterDef("broken", "", PT_REAL), nullptr);
    Plain plain;

    struct Row {
        StringInterface* object;
        const char* name;
    };
    // The four cases are an unknown name, a name with a null command, an empty name and an object
    // without a dictionary.
    const Row rows[] = {{&w, "missing"}, {&w, "broken"}, {&w, ""}, {&plain, "label"}};
    for (const Row& row : rows) {
        EXPECT_FALSE(row.object->setParameter(row.name, "1")) << row.name;
        EXPECT_EQ(row.object->getParameter(row.name), "") << row.name;
    }
    EXPECT_EQ(w.mLabel, "");

    EXPECT_EQ(plain.getParamDictionary(), nullptr);
    EXPECT_TRUE(plain.getParameters().empty());
    // Two objects without a dictionary return the same empty list, so it belongs to neither of
    // them.
    EXPECT_EQ(&plain.getParameters(), &Plain().getParameters());
    plain.copyParametersTo(&w); // nothing to copy
    EXPECT_EQ(w.mLabel, "");
    w.copyParametersTo(&plain); // the destination knows no names
    w.copyParametersTo(nullptr);
    EXPECT_TRUE(capture.entries().empty()); // unknown names are not errors
}

TEST(StringInterface, RegisteringANameTwiceKeepsBothDefinitionsAndTheSecondCommand)
{
    Widget w("TwiceWidget");
    // The list of definitions grows from three to four, while the name now leads to the second
    // command. That is why setting "label" to "cm" changes mUnit and leaves mLabel empty.
    w.getParamDictionary()->addParameter(ParameterDef("label", "again", PT_INT), &Widget::msCmdUnit);
    ASSERT_EQ(w.getParameters().size(), 4u);
    EXPECT_EQ(w.getParameters()[2].name, "label");
    EXPECT_EQ(w.getParameters()[3].name, "label");
    EXPECT_EQ(w.getParameters()[3].paramType, PT_INT);
    EXPECT_TRUE(w.setParameter("label", "cm"));
    EXPECT_EQ(w.mUnit, "cm");
    EXPECT_EQ(w.mLabel, "");
}

TEST(StringInterface, SetParameterListAppliesKnownNamesInKeyOrder)
{
    Widget w("ListWidget");
    // Key order puts "size" before "unit": the size is read in millimetres, then the unit changes.
    NameValuePairList list{{"unit", "cm"}, {"size", "30"}, {"nonsense", "x"}, {"label", "L"}};
    // The unknown "nonsense" sorts before "size" and "unit", so it must be skipped without ending
    // the loop. Had the unit been applied first, 30 would have been read as cm and stored as 300.
    w.setParameterList(list);
    EXPECT_EQ(w.mSizeMm, 30);
    EXPECT_EQ(w.mUnit, "cm");
    EXPECT_EQ(w.mLabel, "L");
    EXPECT_EQ(w.getParameter("size"), "3");
}

TEST(StringInterface, CopyFollowsRegistrationOrderAndSkipsUnknownNames)
{
    FancyWidget source;
    source.setParameter("unit", "cm");
    source.setParameter("size", "4"); // 40 mm
    source.setParameter("label", "copied");
    source.setParameter("glow", "true");

    // The unit is copied before the size, so the size arrives in the unit it was read in.
    Widget target("CopyTargetWidget");
    // If the size went first, the target would read "4" in its initial mm and store 4 instead of
    // 40. "glow" is skipped because a plain Widget doesn't define it.
    source.copyParametersTo(&target);
    EXPECT_EQ(target.mUnit, "cm");
    EXPECT_EQ(target.mSizeMm, 40);
    EXPECT_EQ(target.mLabel, "copied");

    // Across classes, only the names the destination defines arrive.
    FancyWidget back;
    target.setParameter("label", "from plain widget");
    target.copyParametersTo(&back);
    EXPECT_EQ(back.mLabel, "from plain widget");
    EXPECT_EQ(back.mSizeMm, 40);
    EXPECT_FALSE(back.mGlow);

    SecondBase other;
    source.copyParametersTo(&other);
    // The two classes have no parameter name in common, so nothing is set.
    EXPECT_EQ(other.mValue, 0);
}

TEST(StringInterface, CommandsReachAnOwnerThatHasTheInterfaceAsSecondBase)
{
    SecondBase obj;
    // Makes sure the two addresses really differ. If they were equal, a command that ignored the
    // offset would pass too.
    ASSERT_NE(static_cast<void*>(static_cast<StringInterface*>(&obj)), static_cast<void*>(&obj));
    EXPECT_TRUE(obj.setParameter("value", "2.5"));
    EXPECT_EQ(obj.mValue, 2.5f);
    EXPECT_EQ(obj.getParameter("value"), "2.5");
    // The first and last elements of the other base must be untouched.
    EXPECT_EQ(obj.mOther[0], 1);
    EXPECT_EQ(obj.mOther[3], 4);

    // Through a pointer to the interface, as scripts and templates reach objects.
    StringInterface* viaBase = &obj;
    viaBase->setParameter("value", "-1");
    EXPECT_EQ(obj.mValue, -1.0f);
    SecondBase copy;
    viaBase->copyParametersTo(&copy);
    EXPECT_EQ(copy.mValue, -1.0f);
}

namespace {

class FilledWidget : public Widget {
public:
    // Atomic because the fill may run on either of the racing threads.
    static std::atomic<int> msFilledCount;

    FilledWidget(const String& className, bool fail = false) : Widget("FilledWidgetBase")
    {
        // The fill function adds to the dictionary it is handed instead of calling
        // getParamDictionary. The result is true for the one object whose call filled it.
        mFilledHere = createParamDictionary(className, [this, fail](ParamDictionary& dict) {
            if (fail)
                throw std::runtime_error("fill failed");
            // Counted after the possible throw, so a failed fill isn't included.
            ++msFilledCount;
            dict.addParameter(ParameterDef("unit", "", PT_STRING), &msCmdUnit);
            // Give a racing constructor every chance to see a half-filled dictionary.
            std::this_thread::yield();
            dict.addParameter(ParameterDef("size", "", PT_INT), &msCmdSize);
            dict.addParameter(ParameterDef("label", "", PT_STRING), &msCmdName);
        });
    }
    bool mFilledHere = false;
};
std::atomic<int> FilledWidget::msFilledCount{0};

} // namespace

TEST(StringInterface, FirstConstructionsOnTwoThreadsFillOnce)
{
    // Each round races two first constructions of a class that has never been seen.
    const int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        const String className = "RaceWidget" + StringConverter::toString(round);
        const int before = FilledWidget::msFilledCount.load();
        std::atomic<int> ready{0};
        size_t seen[2] = {0, 0};
        bool filled[2] = {false, false};
        auto construct = [&](int slot) {
            // Each thread reports in and then spins until the other has too, so both constructors
            // start at nearly the same time.
            ++ready;
            while (ready.load() < 2) {
            }
            FilledWidget w(className);
            filled[slot] = w.mFilledHere;
            // Counted inside the thread, straight after construction, because a half-filled
            // dictionary would be visible only then. Each thread writes its own slot, so the
            // arrays need no lock.
            seen[slot] = w.getParameters().size();
            w.setParameter("label", "x");
        };
        std::thread a(construct, 0);
        std::thread b(construct, 1);
        // The results may be read only after both joins.
        a.join();
        b.join();
        ASSERT_EQ(FilledWidget::msFilledCount.load(), before + 1) << className;
        // Exactly one of the two constructors may have done the filling.
        EXPECT_NE(filled[0], filled[1]) << className;
        EXPECT_EQ(seen[0], 3u) << className;
        EXPECT_EQ(seen[1], 3u) << className;
    }
}

// Here a Widget adds its parameters after createParamDictionary has returned, not in a fill
// function. So the test compares who created the dictionary and which one each thread got, not how
// many parameters were seen.
TEST(StringInterface, PlainRegistrationFromTwoThreadsRegistersOnce)
{
    for (int round = 0; round < 200; ++round) {
        const String className = "PlainRace" + StringConverter::toString(round);
        std::atomic<int> ready{0};
        bool created[2] = {false, false};
        ParamDictionary* dicts[2] = {nullptr, nullptr};
        auto construct = [&](int slot) {
            ++ready;
            while (ready.load() < 2) {
            }
            Widget w(className);
            created[slot] = w.mCreated;
            dicts[slot] = w.getParamDictionary();
        };
        std::thread a(construct, 0);
        std::thread b(construct, 1);
        a.join();
        b.join();
        EXPECT_NE(created[0], created[1]) << className;
        EXPECT_EQ(dicts[0], dicts[1]) << className;
    }
}

TEST(StringInterface, AFailedFillLeavesNothingBehind)
{
    // The exception passes out through the constructor. The name must stay unclaimed, or the next
    // object would find a dictionary without parameters and not fill it.
    EXPECT_THROW(FilledWidget("FailingFill", true), std::runtime_error);
    FilledWidget later("FailingFill");
    EXPECT_TRUE(later.mFilledHere);
    EXPECT_EQ(later.getParameters().size(), 3u);
}

TEST(StringInterface, ObjectsOutliveCleanup)
{
    // Allocated with new so that the objects can be deleted after the cleanup.
    Widget* survivor = new Widget("CleanupWidget");
    SecondBase* other = new SecondBase();
    // Empties the registry for all class names, so later objects of any class register afresh.
    StringInterface::cleanupDictionary();
    // Destroying objects that still point into the emptied registry must not touch it.
    delete survivor;
    delete other;

    // The registry starts again from nothing: the next instance fills a new dictionary.
    Widget fresh("CleanupWidget");
    EXPECT_TRUE(fresh.mCreated);
    EXPECT_EQ(fresh.getParameters().size(), 3u);
}
