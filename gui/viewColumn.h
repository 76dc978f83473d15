#pragma once
// Columns of the list views. A column class is registered under a name; a list names its
// columns by spec strings ("Base Name", "attr:power,,,True") and the registry builds them.
// For each row entry a column answers the cell's text, image and tooltip.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace altrix::gui {

class Display;

// A row entry: a pointer to whatever the list shows (a module, a rack separator, a mode, a
// game item...). Columns look at its type to decide what they show.
using Entry = std::any;

// A column parameter: a boolean or a text.
using ColumnValue = std::variant<bool, std::string>;
using ColumnParams = std::map<std::string, ColumnValue>;

struct ColumnParamDecl {
    enum class Type { Text, Bool };
    std::string name;
    Type type;
    ColumnValue defaultValue;
};

// A parsed column spec: the registered name and, when the text had a colon, the parameter mapping
// built from the declared parameters.
struct ColumnSpec {
    std::string name;
    std::optional<ColumnParams> params;
};

// Splits a spec and fills the declared parameters in order; a missing or empty text takes the
// default; a boolean is false for "false" (any case) and "0", true for any other text; texts
// beyond the declared parameters are ignored.
ColumnSpec parseColumnSpec(const std::string& spec, const std::vector<ColumnParamDecl>& declared);
// The parameters a column declares in the registry, for parsing its spec.
ColumnSpec parseColumnSpec(const std::string& spec);

// Helpers for columns reading their parameter mapping (none: the default).
bool columnBool(const std::optional<ColumnParams>& params, const std::string& name, bool fallback);
std::string columnText(const std::optional<ColumnParams>& params, const std::string& name, const std::string& fallback);

class ViewColumn {
public:
    using Factory = std::function<std::unique_ptr<ViewColumn>(Display* view, const std::optional<ColumnParams>& params)>;
    struct Registration {
        std::string name;
        Factory factory;
        std::vector<ColumnParamDecl> parameters;
        // Identifies the class, for `getColIndex` and `removeColumn`.
        const void* classKey = nullptr;
    };

    // The header size that lets the list fit the column to header and contents.
    static constexpr int AUTOSIZE = -2;  // wxLIST_AUTOSIZE_USEHEADER

    explicit ViewColumn(Display* view) : fittingView(view) {}
    virtual ~ViewColumn() = default;

    // The registry name of the column's class.
    virtual const std::string& name() const = 0;
    virtual const void* classKey() const = 0;
    virtual int proportionWidth() const { return 1; }

    // The cell text; none means pending: the list then calls delayedText.
    virtual std::optional<std::string> getText(const Entry& entry) { (void)entry; return std::string(); }
    virtual int getImageId(const Entry& entry) { (void)entry; return -1; }
    virtual std::optional<std::string> getToolTip(const Entry& entry) { (void)entry; return std::nullopt; }
    // Asked for a pending cell; the column later writes the final text into the row and column.
    virtual void delayedText(const Entry& entry, Display* list, long row, int column);
    // Called with the list's entries before every refresh of the list (a column that reads
    // all rows' figures at once does it here).
    virtual void beforeRefresh(const std::vector<Entry>& entries) { (void)entries; }

    // --- the registry
    // Stores the class under its name; a later registration under a name replaces the earlier.
    static void registerColumn(Registration registration);
    // std::out_of_range for a name that is not registered.
    static const Registration& getColumn(const std::string& name);
    // Builds the column a spec names, for the view.
    static std::unique_ptr<ViewColumn> build(const std::string& spec, Display* view);
    // Registers the built-in columns once.
    static void registerBuiltins();

    Display* fittingView;
    std::string columnText;
    int imageId = -1;
    int size = AUTOSIZE;
    int maxsize = -1;
    int mask = 0;
    bool resized = false;
    // The header image as a bitmap name/location (drawn outside the list, e.g. snapshots).
    std::string bitmapName, bitmapLocation;

private:
    static std::map<std::string, Registration>& registry();
};

// The usual boilerplate of a registered column class.
template <class Derived>
class RegisteredColumn : public ViewColumn {
public:
    using ViewColumn::ViewColumn;
    const std::string& name() const override { return Derived::columnName(); }
    const void* classKey() const override { return key(); }
    static const void* key() {
        static const char tag = 0;
        return &tag;
    }
    static void registerClass(std::vector<ColumnParamDecl> parameters = {}) {
        registerColumn({Derived::columnName(),
                        [](Display* view, const std::optional<ColumnParams>& params) -> std::unique_ptr<ViewColumn> {
                            return std::make_unique<Derived>(view, params);
                        },
                        std::move(parameters), key()});
    }
};

}  // namespace altrix::gui
