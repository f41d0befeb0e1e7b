#include "EntryPointHints.h"

#include "ElfExports.h"
#include "PeExports.h"

#include <QFile>
#include <QRegularExpression>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A mangled C++ name's function, without its scope and parameters:
// "_Z13PrepareStartT14TMyStartRecord" -> "PrepareStartT".
QString cxxFunctionName(const QString &name)
{
    if (!name.startsWith(QLatin1String("_Z")))
        return QString();
    int status = -1;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !plain)
        return QString();
    QString function = QString::fromUtf8(plain.get());
    function = function.left(function.indexOf(QLatin1Char('(')));
    return function.mid(function.lastIndexOf(QLatin1String("::")) + 1).remove(QLatin1Char(':'));
}

// A mangled C++ name's parameters as C++ spells them:
// "_Z13PrepareStartTRK14TMyStartRecord" -> "TMyStartRecord const&".
QString cxxParameters(const QString &name)
{
    int status = -1;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !plain)
        return QString();
    const QString function = QString::fromUtf8(plain.get());
    const qsizetype open = function.indexOf(QLatin1Char('('));
    const qsizetype close = function.lastIndexOf(QLatin1Char(')'));
    return open < 0 || close < open ? QString() : function.mid(open + 1, close - open - 1);
}

// What item_module_api.h declares each entry point to take, as the
// demangler spells it.
QString headerParameters(const QString &entryPoint)
{
    if (entryPoint == QLatin1String("PrepareStartT"))
        return QStringLiteral("TMyStartRecord");
    if (entryPoint == QLatin1String("PrepareAndShowModal"))
        return QStringLiteral("TRecTestPChar");
    return QString();
}

// A stdcall name's plain name: "_PrepareStartT@36" -> "PrepareStartT".
QString undecoratedName(const QString &name)
{
    static const QRegularExpression decorated(QStringLiteral("^_?([A-Za-z_][A-Za-z0-9_]*)@[0-9]+$"));
    const QRegularExpressionMatch match = decorated.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

// A differently spelt name: the same but for case, or one or two letters off.
bool isNearMiss(const QString &entryPoint, const QString &name)
{
    if (name.compare(entryPoint, Qt::CaseInsensitive) == 0)
        return true;
    return editDistance(entryPoint.toLower(), name.toLower()) <= 2;
}

// What the linker adds to every shared object, and what a sanitizer's
// instrumentation adds (its own symbols; the type information of function
// types that its function check compares), is no export of the author's.
bool addedByToolchain(const QString &name)
{
    static const QStringList linkerNames{QStringLiteral("_init"), QStringLiteral("_fini"), QStringLiteral("_edata"),
                                         QStringLiteral("_end"), QStringLiteral("__bss_start")};
    static const QStringList sanitizerPrefixes{QStringLiteral("__asan"), QStringLiteral("___asan"),
                                               QStringLiteral("__odr_asan"), QStringLiteral("__ubsan"),
                                               QStringLiteral("__sanitizer"), QStringLiteral("_ZTIF"),
                                               QStringLiteral("_ZTSF")};
    return linkerNames.contains(name)
        || std::any_of(sanitizerPrefixes.begin(), sanitizerPrefixes.end(),
                       [&name](const QString &prefix) { return name.startsWith(prefix); });
}

} // namespace

MissingEntryPointHints explainMissingEntryPoints(const QStringList &missing, const QStringList &exported)
{
    MissingEntryPointHints result;
    result.nothingExported = std::all_of(exported.begin(), exported.end(), addedByToolchain);
    for (const QString &entryPoint : missing) {
        using Kind = EntryPointHint::Kind;
        std::optional<EntryPointHint> hint;
        for (const QString &name : exported) {
            if (cxxFunctionName(name) == entryPoint) {
                // The header's declaration is extern "C"; a definition with
                // other parameters is a C++ overload of it, whether the
                // header was included or not.
                const QString parameters = cxxParameters(name);
                const QString declared = headerParameters(entryPoint);
                hint = parameters == declared || (parameters == QLatin1String("void") && declared.isEmpty())
                    ? EntryPointHint{Kind::WithoutExternC, entryPoint, name, {}, {}}
                    : EntryPointHint{Kind::OtherParameters, entryPoint, name, parameters, declared};
            }
            else if (undecoratedName(name) == entryPoint)
                hint = EntryPointHint{Kind::Decorated, entryPoint, name, {}, {}};
            if (hint)
                break;
        }
        if (!hint) {
            for (const QString &name : exported) {
                // The very name, missing all the same, is there but no code.
                if (name != entryPoint && isNearMiss(entryPoint, name)) {
                    hint = EntryPointHint{Kind::NearMiss, entryPoint, name, {}, {}};
                    break;
                }
            }
        }
        if (hint)
            result.hints << *hint;
    }
    return result;
}

QStringList exportedNamesOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(4);
    if (head.startsWith("\x7f" "ELF"))
        return elfExportedNames(path);
    if (head.startsWith("MZ"))
        return peExportedNames(path).value_or(QStringList());
    return {};
}
