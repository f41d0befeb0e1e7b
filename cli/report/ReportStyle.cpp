/*
 * Holds the look of the HTML reports as one CSS string and turns a moment into text. The two
 * functions share no state and can be called in any order. Inside the sheet, order does matter:
 * the blocks for narrow screens and for print stand last, because they override earlier rules of
 * equal weight. For example, .checks td.time is aligned right at first and left in the narrow
 * block; with that block moved to the top, right would win on a phone too.
 */
#include "ReportStyle.h"

namespace {

// Light, readable on paper and on a phone; failures in red with a mark
// that survives black-and-white printing.
const char kStyle[] = R"(
:root { --failed: #b3261e; --failed-bg: #fde7e5; --passed: #1e6b34; --passed-bg: #e3f4e7;
        --na: #5f6368; --na-bg: #eef0f2; --line: #d0d4d9; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; color: #1f2328;
       margin: 0 auto; padding: 1rem; max-width: 70rem; }
h1 { font-size: 1.5rem; margin: 0; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; }
h3 { font-size: 1.05rem; margin: 0 0 .4rem; }
code, pre { font: 13px/1.4 ui-monospace, "DejaVu Sans Mono", monospace; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; background: #f6f8fa; padding: .5rem; margin: .3rem 0; }
.verdict { border-left: .5rem solid var(--passed); background: var(--passed-bg); padding: .75rem 1rem; }
.verdict.failed { border-color: var(--failed); background: var(--failed-bg); }
.verdict p { margin: .3rem 0 0; font-weight: 600; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: .35rem .5rem; border-bottom: 1px solid var(--line);
         overflow-wrap: anywhere; }
.facts th { width: 9rem; font-weight: 600; }
.checks thead th, .modules thead th { border-bottom: 2px solid #8c959f; }
.checks td.time { white-space: nowrap; text-align: right; }
/* The check and its verdict keep their words whole; only the reason gives way
   to a long reason. */
.checks td.check, .checks td.status, .modules td.status, .modules td.host { white-space: nowrap; overflow-wrap: normal; }
/* Headings keep their words; a module's file name comes first and whole,
   its folder below it breaks anywhere. */
.checks thead th, .modules thead th { white-space: nowrap; overflow-wrap: normal; }
.modules td.module { min-width: 12rem; }
.modules td.module a { overflow-wrap: break-word; font-weight: 600; }
.modules .folder { font-size: .85rem; color: var(--na); overflow-wrap: anywhere; }
.modules td.counts { min-width: 9rem; }
.modules td.counts span { white-space: nowrap; }
tr.failed td { background: var(--failed-bg); }
.badge { display: inline-block; font-weight: 700; font-size: .85em; padding: 0 .4em; border-radius: .25em;
         white-space: nowrap; border: 1px solid currentColor; }
.failed .badge, .badge.failed { color: var(--failed); }
.passed .badge, .badge.passed { color: var(--passed); }
.not-applicable .badge, .badge.not-applicable { color: var(--na); }
section.check { border: 1px solid var(--line); border-left: .35rem solid var(--passed); padding: .6rem .8rem;
                margin: .8rem 0; break-inside: avoid; }
section.check.failed { border-left-color: var(--failed); }
section.check.not-applicable { border-left-color: var(--na); }
.reason { margin: .2rem 0 .4rem; overflow-wrap: anywhere; }
ul.notes { margin: .2rem 0; padding-left: 1.2rem; overflow-wrap: anywhere; }
.pictures { display: flex; flex-wrap: wrap; gap: .8rem; margin-top: .5rem; }
/* Several windows side by side; each links to its picture at full size. */
figure { margin: 0; max-width: min(100%, 25rem); break-inside: avoid; }
figure img { max-width: 100%; height: auto; border: 1px solid var(--line); display: block; }
figcaption { font-size: .85rem; color: var(--na); }
/* Each ending: the window's pictures and what the module returned, side by side. */
.ending { border-top: 1px solid var(--line); margin-top: .6rem; padding-top: .5rem; break-inside: avoid; }
.ending h4 { font-size: .95rem; margin: 0 0 .3rem; }
.ending-body { display: flex; flex-wrap: wrap; gap: .8rem; align-items: flex-start; }
.ending-body .pictures { margin-top: 0; flex: 0 1 auto; }
/* The picture's own width would push the report lines far to the right. */
.ending-body figure { width: 25rem; max-width: 100%; }
.returned { flex: 1 1 15rem; min-width: 0; max-width: 32rem; }
.returned pre { margin: 0; }
.returned p { margin: 0; color: var(--na); }
footer { margin-top: 2rem; font-size: .85rem; color: var(--na); }
@media (max-width: 40rem) {
  body { padding: .5rem; }
  .checks thead, .modules thead { display: none; }
  .checks tr, .modules tr { display: block; border-bottom: 1px solid var(--line); padding: .3rem 0; }
  .checks td, .modules td { display: block; border: 0; padding: .1rem .3rem; }
  .checks td.time { text-align: left; }
  .modules td.module { min-width: 0; }
  .facts th, .facts td { display: block; width: auto; border: 0; padding: .1rem .3rem; }
  .facts tr { display: block; border-bottom: 1px solid var(--line); padding: .3rem 0; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 11pt; }
  a { color: inherit; text-decoration: none; }
  details > summary { display: none; }
  figure img { max-height: 9cm; width: auto; }
  .verdict, tr.failed td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

} // namespace

// Results are coloured by the class names failed, passed and not-applicable, so a page has to
// write them exactly so. Green is the default: a verdict without the class failed, or a check
// section with neither failed nor not-applicable, gets the border of a pass. The colours
// themselves are variables on :root, so changing one there changes each rule that uses it.
QString reportStyleSheet()
{
    // The constant is a raw string literal, which ends at the first closing parenthesis directly
    // followed by a double quote. CSS added to it must not contain that pair, or the rest of the
    // sheet would be read as C++.
    return QString::fromUtf8(kStyle);
}

// Converts to UTC before formatting, so the text does not depend on the time zone the moment was
// given in: 04:27:11 at two hours ahead of UTC is written as 02:27:11 UTC. An invalid moment gives
// an empty string.
QString reportTimeText(const QDateTime &moment)
{
    // The single quotes make UTC literal text instead of format letters. Milliseconds are not in
    // the format, so they are cut off, not rounded: 11.9 seconds show as 11.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}
