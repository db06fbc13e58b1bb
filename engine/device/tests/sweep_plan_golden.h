/*
 * Holds expected sweep plans as plain data: three lists whose entries pair the ink on a page with
 * the text of the plan that page must give. Within an entry the builder picks the machine,
 * one_pass, rows and the two range lists describe the page, and plan is the result. Plans and
 * RepliesPlans give whole plans that close with "ended", while HandOvers gives a few lines out of
 * the middle of one. Black is counted in grid rows and colour in incoming rows of two grid rows
 * each, so one stretch of paper has different numbers in the two range lists. The lists are built
 * on first use and shared read-only.
 */
#pragma once
// The golden sweep plans of sweep_plan_test.cpp: each page and the plan
// worked out for it from the machine tables (see the test for the form of
// a line).
#include "engine/device/print_mode_table.h"

namespace golden {

// A half-open run of rows that carries no unit of its own; the member holding it decides. In a
// colour list {30, 60} means incoming rows 30 to 59, which are grid rows 60 to 118 in steps of
// two. In a black list the same numbers would mean grid rows 30 to 59. A single row is written
// {78, 79}, and equal ends would hold no row at all. Nothing here checks the order of the two ends
// or the length of the page, so that is up to whoever writes the entry.
struct Range {
  // The first inked row and the first row past the ink. An odd black start appears in the plans
  // rounded down to an even row, one incoming row being two grid rows: with {55, 377} the blank
  // feed covers 0..53 and the first black nozzle fires over row 54. An odd end is not rounded: {0,
  // 181} is printed as 0..180 and the blank feed takes over at 181. Keep both effects in mind when
  // working out the expected lines for a new page.
  int32_t from, to;
};

// An aggregate that the entries below fill by position, without member names, so the order of the
// members is part of the data format. black and colour have the same type and stand side by side:
// swapping them in an entry still compiles and describes a different page, with the units wrong as
// well. A member added in the middle shifts the values behind it in each entry, so all the entries
// must be changed along with it.
struct Plan {
  // The label of the page, a string literal, so the pointer stays valid for the whole run. The
  // words before the colon repeat the choice of builder, with "one-pass" added where one_pass is
  // true; nothing ties them together, so change both. The label is not unique across the lists:
  // "quick: colour first" stands in Plans and in RepliesPlans with the same page but another
  // result, the black sweep being at -304 in the first and at -312 in the second. To find an
  // entry, know its list too.
  const char* name;
  // Selects the machine whose plan is expected. Entries give the function itself and do not call
  // it, so filling the list builds no mode. The same page under two builders shows what differs
  // between machines: for black {0, 181}, {239, 283} on 150 rows, the normal machine first lets
  // colour rows 0..78 go by in one line, while the three-pass machine stops at 58 and goes on with
  // 60..98. The two black sweeps, at -352 and -232, are the same in both.
  ModeBuilder builder;
  // Changes how often black rows are covered, so it changes the positions and not just the state
  // names. In "normal one-pass: black only" the sweeps at -252, -60 and -32 print rows 0..189,
  // 190..381 and 382..499, each row once. Without it, "normal: colour at the top, black below"
  // prints rows 224..325 at -180 and again at -52. Colour still overlaps in one-pass plans: -372
  // and -308 both reach rows 64..126. In these lists true occurs only together with
  // BuildNormalMode.
  bool one_pass;
  // The page length in incoming rows; the grid is twice as long. For 100 rows the black lines run
  // to grid row 199 and the colour lines to 198, the last even row. The page end also cuts off
  // nozzles: on the 150-row quick page the sweep at -196 stops at colour nozzle 62, which is over
  // row 298, because nozzle 63 would be over row 300, past the page. A black range may therefore
  // end at up to 2 x rows, as {15, 158} does on a page of 79 rows.
  int32_t rows;
  // The ranges need not be sorted or apart. {220, 236}, {5, 131}, {39, 263} together act as one
  // band from row 5 on: the plan feeds blank rows 0..3 and then prints from row 4 to the page end
  // without a blank stretch. Likewise {141, 144} inside {112, 245} adds nothing to where the band
  // starts or stops. An empty list means a page without black; the black rows then still go by in
  // the plan, but only behind the bar, with no black nozzle in front of it.
  std::vector<Range> black;   // grid rows [from, to)
  // Double these numbers before comparing them with the plan, which counts colour in grid rows
  // too. {134, 136} starts at grid row 268, so the quick plan feeds blank colour rows up to 266
  // and nozzle 47 of the sweep at -196 then stands over 268 (2 x 47 - 196 + 370). The order is
  // free here as well: {145, 161}, {18, 43} starts printing at row 36. An empty list still leaves
  // colour rows in the plan, all of them passing behind the bar.
  std::vector<Range> colour;  // incoming rows [from, to)
  // One line per step: the head position, two values marked s and r, the pens with their
  // nozzles@grid rows/step if ink is laid, then behind the bar the rows that are finished with,
  // and a state name in brackets. In "-312 s20 r3 1,2,3:1..64@60..186/2" nozzle 1 is over 2 - 312
  // + 370 = 60 and nozzle 64 over 186. A line with nothing before the bar only moves past rows.
  // Position 0 alone does not mark such a line: "0 s20 r2 0:9..264@250..505/1" prints, nozzle 9
  // being over row 250.
  const char* plan;
};

// Whole plans, so an entry fixes the order of the sweeps and of the blank feeds between them as
// well as the nozzles used. The ranges behind the bars let you check an entry by hand. On the
// first page black gives 0..39 and 40..199, and colour gives 0..58, 60..186 and 188..198, which
// together account for all 100 incoming rows in ascending order. A gap or an overlap there in an
// edited entry would mean rows lost or counted twice.
inline const std::vector<Plan>& Plans() {
  // Filled on the first call and kept until the program ends; the language makes sure this happens
  // once even if several threads call together. The plans are raw string literals: each text
  // starts with the newline after the opening parenthesis and ends with the newline before the
  // closing one. Whatever stands between is taken as it is, so indentation, a trailing space or a
  // // remark inside would become part of the expected plan. Remarks about a page belong between
  // the entries.
  static const std::vector<Plan> plans = {
      {"quick: colour first", BuildQuickMode, false, 100, {{40, 160}}, {{30, 60}}, R"(
0 s20 r2 | 0:0..39/1 [Printing]
0 s20 r2 | 1,2,3:0..58/2 [Printing]
-312 s20 r3 1,2,3:1..64@60..186/2 | 1,2,3:60..186/2 [Printing]
0 s20 r2 | 1,2,3:188..198/2 [Printing]
-304 s20 r3 0:103..262@40..199/1 | 0:40..199/1 [Printing]
ended
)"},
      {"quick: black first, blank bands", BuildQuickMode, false, 150, {{0, 168}, {203, 240}}, {{134, 136}}, R"(
0 s20 r2 | 1,2,3:0..138/2 [Printing]
0 s20 r2 | 1,2,3:140..258/2 [Printing]
-252 s20 r3 0:11..264@0..253/1 | 0:0..253/1 [Printing]
0 s20 r2 | 0:254..299/1 [Printing]
0 s20 r2 | 1,2,3:260..266/2 [Printing]
-196 s20 r3 1,2,3:47..62@268..298/2 | 1,2,3:268..298/2 [Printing]
ended
)"},
      {"normal: colour at the top, black below", BuildNormalMode, false, 300, {{224, 487}, {552, 565}}, {{0, 59}}, R"(
0 s20 r2 | 0:0..79/1 [CMY at TOF]
-376 s20 r1 1,2,3:3..34@0..62/2 | [TOF to KCMY Transition]
-372 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..62/2 [TOF to KCMY Transition]
-308 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..126/2 [KCMY printing]
0 s20 r2 | 0:80..223/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:128..258/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:300..378/2 [Begin KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:380..518/2 [Continue KCMY to K transition]
-180 s20 r2 0:163..264@224..325/1 | [K-only printing]
-52 s20 r2 0:35..264@224..453/1 | 0:224..325/1 [K-only printing]
68 s20 r2 0:17..177@326..486/1 | 0:326..453/1 [K-only printing]
72 s20 r2 0:141..173@454..486/1 | 0:454..486/1 [Smart Pass]
0 s20 r2 | 0:487..551/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:520..598/2 [Smart Pass]
76 s15 r3 0:235..282@552..599/1 | 0:552..599/1 [Smart Pass]
ended
)"},
      {"normal: two colour bands in black", BuildNormalMode, false, 300, {{55, 377}, {568, 569}}, {{58, 69}, {280, 299}}, R"(
0 s20 r2 | 0:0..53/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..114/2 [Smart Pass]
-320 s20 r1 1,2,3:33..64@116..178/2 | [Enter shingled region]
-320 s20 r2 0:133..136@54..57/1 | [KCMY printing]
-256 s20 r1 1,2,3:1..64@116..242/2 | 1,2,3,4,5,6:116..178/2 [KCMY printing]
-256 s20 r2 0:69..136@54..121/1 | 0:54..57/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:180..318/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:320..378/2 [Begin KCMY to K transition]
-192 s20 r2 0:9..200@58..249/1 | 0:58..121/1 [Continue KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:380..418/2 [Continue KCMY to K transition]
-128 s20 r2 0:9..264@122..377/1 | 0:122..249/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:420..558/2 [K-only printing]
0 s20 r2 0:9..264@250..505/1 | 0:250..377/1 [K-only printing]
104 s20 r2 0:33..136@378..481/1 | 0:378..481/1 [KCMY special start]
104 s20 r1 1,2,3:43..62@560..598/2 | [KCMY special start]
104 s20 r1 1,2,3:43..62@560..598/2 | 1,2,3,4,5,6:560..598/2 [KCMY printing]
108 s20 r2 0:133..196@482..545/1 | 0:482..505/1 [KCMY printing]
112 s20 r2 0:153..246@506..599/1 | 0:506..545/1 [KCMY printing]
116 s20 r2 0:189..242@546..599/1 | 0:546..599/1 [Smart Pass]
ended
)"},
      {"normal: colour between black bands", BuildNormalMode, false, 200, {{78, 102}, {301, 330}}, {{37, 61}}, R"(
0 s20 r2 | 0:0..77/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..72/2 [Smart Pass]
-364 s20 r1 1,2,3:34..64@74..134/2 | [Enter shingled region]
-300 s20 r1 1,2,3:2..64@74..198/2 | 1,2,3,4,5,6:74..134/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:136..278/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:280..338/2 [Begin KCMY to K transition]
-236 s20 r2 0:73..96@78..101/1 | [Continue KCMY to K transition]
-232 s20 r2 0:69..92@78..101/1 | 0:78..101/1 [Continue KCMY to K transition]
0 s20 r2 | 0:102..299/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:340..398/2 [Smart Pass]
-132 s15 r3 0:191..290@300..399/1 | 0:300..399/1 [Smart Pass]
ended
)"},
      {"normal: a colour band, black to the end", BuildNormalMode, false, 200, {{0, 361}}, {{97, 115}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..192/2 [Smart Pass]
-380 s20 r2 0:139..264@0..125/1 | [K-only printing]
-252 s20 r1 1,2,3:38..64@194..246/2 | [K-only printing]
-252 s20 r2 0:11..136@0..125/1 | 0:0..125/1 [KCMY printing]
-188 s20 r1 1,2,3:6..64@194..310/2 | 1,2,3,4,5,6:194..246/2 [KCMY printing]
-188 s20 r2 0:73..136@126..189/1 | [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:248..378/2 [KCMY printing]
-124 s20 r2 0:9..136@126..253/1 | 0:126..189/1 [KCMY printing]
-96 s20 r1 1,2,3:53..62@380..398/2 | [KCMY printing]
-96 s20 r2 0:45..136@190..281/1 | 0:190..253/1 [KCMY printing]
-92 s20 r1 1,2,3:51..60@380..398/2 | 1,2,3,4,5,6:380..398/2 [KCMY printing]
-92 s20 r2 0:105..196@254..345/1 | 0:254..281/1 [KCMY printing]
-88 s20 r2 0:129..246@282..399/1 | 0:282..345/1 [KCMY printing]
-84 s20 r2 0:189..242@346..399/1 | 0:346..399/1 [Smart Pass]
ended
)"},
      {"normal: colour at the top, black in two bands", BuildNormalMode, false, 200, {{0, 127}, {296, 348}}, {{0, 29}}, R"(
-376 s20 r1 1,2,3:3..34@0..62/2 | [TOF to KCMY Transition]
-372 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..62/2 [TOF to KCMY Transition]
-372 s20 r2 0:131..136@0..5/1 | [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:64..198/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:200..258/2 [Begin KCMY to K transition]
-308 s20 r2 0:67..200@0..133/1 | 0:0..5/1 [Continue KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [Continue KCMY to K transition]
-304 s20 r2 0:69..196@6..133/1 | 0:6..133/1 [Continue KCMY to K transition]
0 s20 r2 | 0:134..295/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:300..398/2 [Smart Pass]
-132 s15 r3 0:187..290@296..399/1 | 0:296..399/1 [Smart Pass]
ended
)"},
      {"normal: colour at the top, black starting below it", BuildNormalMode, false, 200, {{160, 267}}, {{0, 54}}, R"(
0 s20 r2 | 0:0..79/1 [CMY at TOF]
-376 s20 r1 1,2,3:3..34@0..62/2 | [TOF to KCMY Transition]
-372 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..62/2 [TOF to KCMY Transition]
-308 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..126/2 [KCMY printing]
0 s20 r2 | 0:80..159/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:128..258/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:260..338/2 [Begin KCMY to K transition]
-244 s20 r2 0:163..200@160..197/1 | [Continue KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:340..398/2 [Continue KCMY to K transition]
-180 s20 r2 0:99..205@160..266/1 | 0:160..197/1 [K-only printing]
-176 s20 r2 0:133..201@198..266/1 | 0:198..266/1 [K-only printing]
0 s20 r2 | 0:267..399/1 [Smart Pass]
ended
)"},
      {"normal: two colour bands in a black band", BuildNormalMode, false, 200, {{31, 372}}, {{142, 163}, {181, 198}}, R"(
0 s20 r2 | 0:0..29/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..282/2 [Smart Pass]
-348 s20 r2 0:137..264@30..157/1 | [K-only printing]
-220 s20 r2 0:9..136@30..157/1 | 0:30..157/1 [KCMY printing]
-156 s20 r1 1,2,3:35..64@284..342/2 | [KCMY printing]
-156 s20 r2 0:73..136@158..221/1 | [KCMY printing]
-96 s20 r1 1,2,3:5..62@284..398/2 | 1,2,3,4,5,6:284..342/2 [KCMY printing]
-96 s20 r2 0:13..136@158..281/1 | 0:158..221/1 [KCMY printing]
-92 s20 r1 1,2,3:33..60@344..398/2 | 1,2,3,4,5,6:344..398/2 [KCMY printing]
-92 s20 r2 0:73..196@222..345/1 | 0:222..281/1 [KCMY printing]
-88 s20 r2 0:129..246@282..399/1 | 0:282..345/1 [KCMY printing]
-84 s20 r2 0:189..242@346..399/1 | 0:346..399/1 [Smart Pass]
ended
)"},
      {"normal: two black bands", BuildNormalMode, false, 150, {{0, 181}, {239, 283}}, {}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..298/2 [Smart Pass]
-352 s15 r3 0:111..291@0..180/1 | 0:0..180/1 [Smart Pass]
0 s20 r2 | 0:181..237/1 [Smart Pass]
-232 s15 r3 0:229..290@238..299/1 | 0:238..299/1 [Smart Pass]
ended
)"},
      {"normal one-pass: two colour bands over black", BuildNormalMode, true, 300, {{91, 440}}, {{0, 65}, {247, 266}}, R"(
0 s20 r2 | 0:0..79/1 [CMY at TOF]
-376 s20 r1 1,2,3:3..34@0..62/2 | [TOF to KCMY Transition]
-372 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..62/2 [TOF to KCMY Transition]
-308 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..126/2 [KCMY printing]
-244 s20 r1 1,2,3:1..64@128..254/2 | 1,2,3,4,5,6:128..190/2 [KCMY printing]
0 s20 r2 | 0:80..89/1 [KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:192..318/2 [KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:320..398/2 [KCMY to K transition]
-180 s20 r2 0:29..200@90..261/1 | 0:90..261/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:400..478/2 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:480..492/2 [K-only printing]
-92 s20 r2 0:113..290@262..439/1 | 0:262..439/1 [Smart Pass]
0 s20 r2 | 0:440..559/1 [Smart Pass]
56 s20 r1 1,2,3:34..64@494..554/2 | [Enter shingled region]
104 s20 r1 1,2,3:10..62@494..598/2 | 1,2,3,4,5,6:494..554/2 [KCMY printing]
108 s20 r1 1,2,3:39..60@556..598/2 | 1,2,3,4,5,6:556..598/2 [KCMY printing]
108 s20 r2 0:211..250@560..599/1 | 0:560..599/1 [KCMY printing]
ended
)"},
      {"normal one-pass: a colour band in black", BuildNormalMode, true, 250, {{0, 402}, {480, 485}}, {{133, 141}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..264/2 [Smart Pass]
-252 s20 r2 0:11..200@0..189/1 | 0:0..189/1 [K-only printing]
-188 s20 r1 1,2,3:42..64@266..310/2 | [K-only printing]
-124 s20 r1 1,2,3:10..64@266..374/2 | 1,2,3,4,5,6:266..310/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:312..458/2 [KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:460..498/2 [KCMY to K transition]
-124 s20 r2 0:73..284@190..401/1 | 0:190..401/1 [Smart Pass]
0 s20 r2 | 0:402..479/1 [Smart Pass]
-32 s15 r3 0:271..290@480..499/1 | 0:480..499/1 [Smart Pass]
ended
)"},
      {"normal one-pass: one colour row", BuildNormalMode, true, 150, {{0, 122}}, {{78, 79}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..154/2 [Smart Pass]
-412 s15 r3 0:171..292@0..121/1 | 0:0..121/1 [Smart Pass]
0 s20 r2 | 0:122..219/1 [Smart Pass]
-280 s20 r1 1,2,3:33..64@156..218/2 | [Enter shingled region]
-216 s20 r1 1,2,3:1..64@156..282/2 | 1,2,3,4,5,6:156..218/2 [KCMY printing]
0 s20 r2 | 0:220..299/1 [KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:220..298/2 [KCMY to K transition]
ended
)"},
      {"normal one-pass: black only", BuildNormalMode, true, 250, {{0, 498}}, {}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..298/2 [Smart Pass]
-252 s20 r2 0:11..200@0..189/1 | 0:0..189/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:300..378/2 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:380..458/2 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:460..498/2 [K-only printing]
-60 s20 r2 0:9..200@190..381/1 | 0:190..381/1 [K-only printing]
-32 s20 r2 0:173..290@382..499/1 | 0:382..499/1 [Smart Pass]
ended
)"},
      {"three: colour at the top, black below", BuildThreePassMode, false, 200, {{7, 298}, {347, 386}}, {{0, 35}}, R"(
0 s20 r2 | 0:0..5/1 [CMY at TOF Pass]
-384 s20 r1 1,2,3:7..22@0..30/2 | [CMY at TOF Pass]
-379 s20 r1 1,2,3:5..36@0..62/2 | [CMY at TOF Pass]
-376 s20 r1 1,2,3:3..50@0..94/2 | [CMY at TOF Pass]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..30/2 [CMY at TOF Pass]
-340 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..62/2 [KCMY Odd printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..94/2 [KCMY printing]
-307 s20 r2 0:72..103@6..37/1 | [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:96..238/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..298/2 [Begin Odd KCMY to K transition]
-276 s20 r2 0:41..136@6..101/1 | [Begin Odd KCMY to K transition]
-244 s20 r2 0:9..168@6..165/1 | 0:6..37/1 [Begin Odd KCMY to K transition]
-212 s20 r2 0:9..200@38..229/1 | 0:38..101/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:300..338/2 [K-only printing]
-148 s20 r2 0:9..200@102..293/1 | 0:102..165/1 [K-only printing]
-132 s20 r2 0:57..188@166..297/1 | 0:166..229/1 [K-only printing]
-128 s20 r2 0:117..184@230..297/1 | 0:230..293/1 [K-only printing]
-128 s20 r2 0:181..184@294..297/1 | 0:294..297/1 [Smart Pass]
0 s20 r2 | 0:298..345/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:340..398/2 [Smart Pass]
-120 s15 r3 0:225..278@346..399/1 | 0:346..399/1 [Smart Pass]
ended
)"},
      {"three: two colour bands in black", BuildThreePassMode, false, 300, {{0, 399}}, {{31, 59}, {256, 286}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..60/2 [Smart Pass]
-408 s20 r1 1,2,3:50..64@62..90/2 | [Enter shingled region]
-375 s20 r1 1,2,3:34..64@62..122/2 | [KCMY printing]
-344 s20 r1 1,2,3:18..64@62..154/2 | [KCMY Odd printing]
-344 s20 r2 0:103..104@0..1/1 | [KCMY printing]
-311 s20 r1 1,2,3:2..64@62..186/2 | 1,2,3,4,5,6:62..90/2 [KCMY printing]
-311 s20 r2 0:70..103@0..33/1 | [KCMY Odd printing]
-280 s20 r1 1,2,3:1..64@92..218/2 | 1,2,3,4,5,6:92..122/2 [KCMY Odd printing]
-280 s20 r2 0:39..104@0..65/1 | 0:0..1/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:124..258/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:260..318/2 [Begin KCMY to K transition]
-248 s20 r2 0:9..136@2..129/1 | 0:2..33/1 [Begin KCMY to K transition]
-216 s20 r2 0:9..168@34..193/1 | 0:34..65/1 [Begin KCMY to K transition]
-184 s20 r2 0:9..200@66..257/1 | 0:66..129/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:320..358/2 [K-only printing]
-120 s20 r2 0:9..200@130..321/1 | 0:130..193/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:360..498/2 [K-only printing]
-56 s20 r2 0:9..200@194..385/1 | 0:194..257/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:500..510/2 [K-only printing]
8 s20 r2 0:9..200@258..449/1 | 0:258..321/1 [K-only printing]
40 s20 r1 1,2,3:51..64@512..538/2 | [K-only printing]
73 s20 r1 1,2,3:35..64@512..570/2 | [K-only printing]
73 s20 r2 0:8..199@322..513/1 | 0:322..385/1 [K-only printing]
104 s20 r1 1,2,3:19..62@512..598/2 | [K-only printing]
104 s20 r1 1,2,3:19..62@512..598/2 | 1,2,3,4,5,6:512..538/2 [K-only printing]
104 s20 r2 0:41..135@386..480/1 | 0:386..449/1 [KCMY Odd printing]
107 s20 r1 1,2,3:32..61@540..598/2 | 1,2,3,4,5,6:540..570/2 [KCMY Odd printing]
112 s20 r1 1,2,3:45..58@572..598/2 | 1,2,3,4,5,6:572..598/2 [KCMY Odd printing]
115 s20 r2 0:94..243@450..599/1 | 0:450..480/1 [KCMY Odd printing]
119 s20 r2 0:121..239@481..599/1 | 0:481..513/1 [KCMY Odd printing]
119 s20 r2 0:154..239@514..599/1 | 0:514..599/1 [KCMY Odd printing]
ended
)"},
      {"three: colour below black", BuildThreePassMode, false, 200, {{0, 111}}, {{60, 91}, {185, 189}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..118/2 [Smart Pass]
-420 s15 r3 0:179..289@0..110/1 | 0:0..110/1 [Smart Pass]
0 s20 r2 | 0:111..159/1 [Smart Pass]
-348 s20 r1 1,2,3:49..64@120..150/2 | [Enter shingled region]
-315 s20 r1 1,2,3:33..64@120..182/2 | [KCMY printing]
-284 s20 r1 1,2,3:17..64@120..214/2 | [KCMY Odd printing]
-251 s20 r1 1,2,3:1..64@120..246/2 | 1,2,3,4,5,6:120..150/2 [KCMY printing]
-220 s20 r1 1,2,3:1..64@152..278/2 | 1,2,3,4,5,6:152..182/2 [KCMY Odd printing]
0 s20 r2 | 0:160..319/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:184..318/2 [KCMY printing]
0 s20 r2 | 0:320..359/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:320..358/2 [KCMY printing]
0 s20 r2 | 0:360..399/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:360..368/2 [KCMY printing]
-123 s20 r1 1,2,3:62..64@370..374/2 | [KCMY printing]
-96 s20 r1 1,2,3:48..62@370..398/2 | [KCMY Odd printing]
-91 s20 r1 1,2,3:46..60@370..398/2 | [KCMY Odd printing]
-88 s20 r1 1,2,3:44..58@370..398/2 | 1,2,3,4,5,6:370..374/2 [KCMY Odd printing]
-83 s20 r1 1,2,3:45..56@376..398/2 | 1,2,3,4,5,6:376..398/2 [KCMY Odd printing]
ended
)"},
      {"three: short colour, then colour at the end", BuildThreePassMode, false, 250, {{0, 99}}, {{33, 36}, {199, 237}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..64/2 [Smart Pass]
-404 s20 r1 1,2,3:50..64@66..94/2 | [Enter shingled region]
-371 s20 r1 1,2,3:34..64@66..126/2 | [KCMY printing]
-340 s20 r1 1,2,3:18..64@66..158/2 | [KCMY Odd printing]
-340 s20 r2 0:99..104@0..5/1 | [KCMY printing]
-307 s20 r1 1,2,3:2..64@66..190/2 | 1,2,3,4,5,6:66..94/2 [KCMY printing]
-307 s20 r2 0:66..103@0..37/1 | [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:96..238/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..298/2 [Begin Odd KCMY to K transition]
-276 s20 r2 0:35..136@0..101/1 | 0:0..5/1 [Begin Odd KCMY to K transition]
-244 s20 r2 0:9..168@6..165/1 | 0:6..37/1 [Begin Odd KCMY to K transition]
-212 s20 r2 0:9..200@38..229/1 | 0:38..101/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:300..338/2 [K-only printing]
0 s20 r2 | 0:102..479/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:340..396/2 [Smart Pass]
-72 s20 r1 1,2,3:50..64@398..426/2 | [Enter shingled region]
-39 s20 r1 1,2,3:34..64@398..458/2 | [KCMY printing]
-8 s20 r1 1,2,3:18..64@398..490/2 | [KCMY Odd printing]
-3 s20 r1 1,2,3:16..62@398..490/2 | 1,2,3,4,5,6:398..426/2 [KCMY printing]
4 s20 r1 1,2,3:27..62@428..498/2 | 1,2,3,4,5,6:428..458/2 [KCMY printing]
9 s20 r1 1,2,3:41..60@460..498/2 | 1,2,3,4,5,6:460..490/2 [KCMY printing]
12 s20 r1 1,2,3:55..58@492..498/2 | [KCMY printing]
17 s20 r1 1,2,3:53..56@492..498/2 | 1,2,3,4,5,6:492..498/2 [KCMY printing]
17 s20 r2 0:222..241@480..499/1 | [KCMY printing]
20 s20 r2 0:219..238@480..499/1 | [KCMY printing]
20 s20 r2 0:219..238@480..499/1 | 0:480..499/1 [Smart Pass]
ended
)"},
      {"three: colour at the top and the end", BuildThreePassMode, false, 300, {{141, 197}, {295, 421}}, {{0, 90}, {284, 286}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF Pass]
-384 s20 r1 1,2,3:7..22@0..30/2 | [CMY at TOF Pass]
-379 s20 r1 1,2,3:5..36@0..62/2 | [CMY at TOF Pass]
-376 s20 r1 1,2,3:3..50@0..94/2 | [CMY at TOF Pass]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..30/2 [CMY at TOF Pass]
-340 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..62/2 [KCMY Odd printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..94/2 [KCMY printing]
-276 s20 r1 1,2,3:1..64@96..222/2 | 1,2,3,4,5,6:96..126/2 [KCMY Odd printing]
-276 s20 r2 0:95..104@60..69/1 | [KCMY printing]
-243 s20 r1 1,2,3:1..64@128..254/2 | 1,2,3,4,5,6:128..158/2 [KCMY printing]
-243 s20 r2 0:62..103@60..101/1 | [KCMY Odd printing]
-212 s20 r1 1,2,3:1..64@160..286/2 | 1,2,3,4,5,6:160..190/2 [KCMY Odd printing]
-212 s20 r2 0:31..104@60..133/1 | 0:60..69/1 [KCMY printing]
0 s20 r2 | 0:70..139/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:192..318/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:320..338/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:340..398/2 [Begin KCMY to K transition]
-180 s20 r2 0:79..135@140..196/1 | [Begin KCMY to K transition]
-148 s20 r2 0:47..103@140..196/1 | [Begin KCMY to K transition]
-116 s20 r2 0:15..71@140..196/1 | 0:140..196/1 [K-only printing]
0 s20 r2 | 0:197..293/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:400..438/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:440..478/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:480..518/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:520..558/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:560..566/2 [Smart Pass]
-108 s15 r3 0:161..287@294..420/1 | 0:294..420/1 [Smart Pass]
0 s20 r2 | 0:421..599/1 [Smart Pass]
100 s20 r1 1,2,3:49..64@568..598/2 | [Enter shingled region]
105 s20 r1 1,2,3:47..62@568..598/2 | [KCMY printing]
108 s20 r1 1,2,3:45..60@568..598/2 | [KCMY printing]
113 s20 r1 1,2,3:43..58@568..598/2 | 1,2,3,4,5,6:568..598/2 [KCMY printing]
ended
)"},
      {"three: a colour band over black", BuildThreePassMode, false, 150, {{128, 282}}, {{55, 69}}, R"(
0 s20 r2 | 0:0..59/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 0:60..99/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..98/2 [Smart Pass]
0 s20 r2 | 0:100..127/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..108/2 [Smart Pass]
-360 s20 r1 1,2,3:50..64@110..138/2 | [Enter shingled region]
-327 s20 r1 1,2,3:34..64@110..170/2 | [KCMY printing]
-296 s20 r1 1,2,3:18..64@110..202/2 | [KCMY Odd printing]
-263 s20 r1 1,2,3:2..64@110..234/2 | 1,2,3,4,5,6:110..138/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:140..278/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:280..298/2 [KCMY printing]
-219 s20 r2 0:106..277@128..299/1 | [KCMY printing]
-216 s20 r2 0:103..274@128..299/1 | [KCMY printing]
-216 s20 r2 0:103..274@128..299/1 | 0:128..299/1 [KCMY printing]
ended
)"},
      {"three: two black bands", BuildThreePassMode, false, 150, {{0, 181}, {239, 283}}, {}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..138/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:140..178/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:180..218/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:220..258/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [Smart Pass]
-352 s15 r3 0:111..291@0..180/1 | 0:0..180/1 [Smart Pass]
0 s20 r2 | 0:181..237/1 [Smart Pass]
-232 s15 r3 0:229..290@238..299/1 | 0:238..299/1 [Smart Pass]
ended
)"},
      {"fine: colour at the top and in black", BuildFineMode, false, 300, {{176, 547}}, {{0, 11}, {107, 150}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF]
-400 s20 r1 1,2,3:15..22@0..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:13..28@0..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:11..34@0..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:9..40@0..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:7..46@0..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:5..52@0..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:3..58@0..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..14/2 [CMY at TOF]
-356 s20 r1 1,2,3:1..64@16..142/2 | 1,2,3,4,5,6:16..30/2 [KCMY Odd printing]
0 s20 r2 | 0:60..159/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:32..158/2 [KCMY printing]
0 s20 r2 | 0:160..175/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:160..178/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:180..198/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:200..212/2 [KCMY to K]
-272 s20 r1 1,2,3:58..64@214..226/2 | [Enter shingled region]
-255 s20 r1 1,2,3:50..64@214..242/2 | [KCMY printing]
-240 s20 r1 1,2,3:42..64@214..258/2 | [KCMY Odd printing]
-223 s20 r1 1,2,3:34..64@214..274/2 | [KCMY printing]
-208 s20 r1 1,2,3:26..64@214..290/2 | [KCMY Odd printing]
-191 s20 r1 1,2,3:18..64@214..306/2 | [KCMY printing]
-176 s20 r1 1,2,3:10..64@214..322/2 | [KCMY Odd printing]
-176 s20 r2 0:111..120@176..185/1 | [KCMY printing]
-159 s20 r1 1,2,3:2..64@214..338/2 | 1,2,3,4,5,6:214..226/2 [KCMY printing]
-159 s20 r2 0:94..119@176..201/1 | [KCMY Odd printing]
-144 s20 r1 1,2,3:1..64@228..354/2 | 1,2,3,4,5,6:228..242/2 [KCMY Odd printing]
-144 s20 r2 0:79..120@176..217/1 | 0:176..185/1 [KCMY printing]
-127 s20 r1 1,2,3:1..64@244..370/2 | 1,2,3,4,5,6:244..258/2 [KCMY printing]
-127 s20 r2 0:72..119@186..233/1 | 0:186..201/1 [KCMY Odd printing]
-112 s20 r1 1,2,3:1..64@260..386/2 | 1,2,3,4,5,6:260..274/2 [KCMY Odd printing]
-112 s20 r2 0:73..120@202..249/1 | 0:202..217/1 [KCMY printing]
-95 s20 r1 1,2,3:1..64@276..402/2 | 1,2,3,4,5,6:276..290/2 [KCMY printing]
-95 s20 r2 0:72..119@218..265/1 | 0:218..233/1 [KCMY Odd printing]
-80 s20 r1 1,2,3:1..64@292..418/2 | 1,2,3,4,5,6:292..306/2 [KCMY Odd printing]
-80 s20 r2 0:73..120@234..281/1 | 0:234..249/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:308..438/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:440..478/2 [KCMY to K]
-48 s20 r2 0:57..120@250..313/1 | 0:250..265/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:480..578/2 [K-only printing]
-16 s20 r2 0:41..120@266..345/1 | 0:266..281/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:580..598/2 [K-only printing]
16 s20 r2 0:25..120@282..377/1 | 0:282..313/1 [K-only printing]
48 s20 r2 0:25..120@314..409/1 | 0:314..345/1 [K-only printing]
68 s20 r2 0:37..237@346..546/1 | 0:346..377/1 [K-only printing]
72 s20 r2 0:65..233@378..546/1 | 0:378..409/1 [K-only printing]
76 s20 r2 0:93..229@410..546/1 | 0:410..546/1 [K-only printing]
0 s20 r2 | 0:547..599/1 [Smart Pass]
ended
)"},
      {"fine: colour at the top and in the middle", BuildFineMode, false, 300, {{0, 523}}, {{0, 34}, {120, 179}}, R"(
-400 s20 r1 1,2,3:15..22@0..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:13..28@0..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:11..34@0..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:9..40@0..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:7..46@0..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:5..52@0..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:3..58@0..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..14/2 [CMY at TOF]
-356 s20 r1 1,2,3:1..64@16..142/2 | 1,2,3,4,5,6:16..30/2 [KCMY Odd printing]
-356 s20 r2 0:115..120@0..5/1 | [KCMY printing]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [KCMY printing]
-339 s20 r2 0:98..119@0..21/1 | [KCMY Odd printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-324 s20 r2 0:83..120@0..37/1 | 0:0..5/1 [KCMY printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
-307 s20 r2 0:72..119@6..53/1 | 0:6..21/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:80..218/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:220..238/2 [KCMY Odd to K]
-276 s20 r2 0:57..120@22..85/1 | 0:22..37/1 [K-only printing]
-260 s20 r2 0:57..120@38..101/1 | 0:38..53/1 [K-only printing]
-243 s20 r1 1,2,3:57..64@240..254/2 | [K-only printing]
-243 s20 r2 0:56..119@54..117/1 | 0:54..85/1 [KCMY Odd printing]
-228 s20 r1 1,2,3:49..64@240..270/2 | [KCMY Odd printing]
-228 s20 r2 0:73..120@86..133/1 | 0:86..101/1 [KCMY printing]
-211 s20 r1 1,2,3:41..64@240..286/2 | [KCMY printing]
-211 s20 r2 0:72..119@102..149/1 | 0:102..117/1 [KCMY Odd printing]
-196 s20 r1 1,2,3:33..64@240..302/2 | [KCMY Odd printing]
-196 s20 r2 0:73..120@118..165/1 | 0:118..133/1 [KCMY printing]
-179 s20 r1 1,2,3:25..64@240..318/2 | [KCMY printing]
-179 s20 r2 0:72..119@134..181/1 | 0:134..149/1 [KCMY Odd printing]
-164 s20 r1 1,2,3:17..64@240..334/2 | [KCMY Odd printing]
-164 s20 r2 0:73..120@150..197/1 | 0:150..165/1 [KCMY printing]
-147 s20 r1 1,2,3:9..64@240..350/2 | [KCMY printing]
-147 s20 r2 0:72..119@166..213/1 | 0:166..181/1 [KCMY Odd printing]
-132 s20 r1 1,2,3:1..64@240..366/2 | 1,2,3,4,5,6:240..254/2 [KCMY Odd printing]
-132 s20 r2 0:73..120@182..229/1 | 0:182..197/1 [KCMY printing]
-115 s20 r1 1,2,3:1..64@256..382/2 | 1,2,3,4,5,6:256..270/2 [KCMY printing]
-115 s20 r2 0:72..119@198..245/1 | 0:198..213/1 [KCMY Odd printing]
-100 s20 r1 1,2,3:1..64@272..398/2 | 1,2,3,4,5,6:272..286/2 [KCMY Odd printing]
-100 s20 r2 0:73..120@214..261/1 | 0:214..229/1 [KCMY printing]
-83 s20 r1 1,2,3:1..64@288..414/2 | 1,2,3,4,5,6:288..302/2 [KCMY printing]
-83 s20 r2 0:72..119@230..277/1 | 0:230..245/1 [KCMY Odd printing]
-68 s20 r1 1,2,3:1..64@304..430/2 | 1,2,3,4,5,6:304..318/2 [KCMY Odd printing]
-68 s20 r2 0:73..120@246..293/1 | 0:246..261/1 [KCMY printing]
-51 s20 r1 1,2,3:1..64@320..446/2 | 1,2,3,4,5,6:320..334/2 [KCMY printing]
-51 s20 r2 0:72..119@262..309/1 | 0:262..277/1 [KCMY Odd printing]
-36 s20 r1 1,2,3:1..64@336..462/2 | 1,2,3,4,5,6:336..350/2 [KCMY Odd printing]
-36 s20 r2 0:73..120@278..325/1 | 0:278..293/1 [KCMY printing]
-19 s20 r1 1,2,3:1..64@352..478/2 | 1,2,3,4,5,6:352..366/2 [KCMY printing]
-19 s20 r2 0:72..119@294..341/1 | 0:294..309/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:368..498/2 [KCMY Odd printing]
-4 s20 r2 0:73..120@310..357/1 | 0:310..325/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:500..538/2 [KCMY printing]
13 s20 r2 0:72..119@326..373/1 | 0:326..341/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:540..558/2 [KCMY Odd printing]
28 s20 r2 0:73..120@342..389/1 | 0:342..357/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:560..578/2 [KCMY printing]
45 s20 r2 0:72..119@358..405/1 | 0:358..373/1 [KCMY Odd printing]
60 s20 r2 0:73..120@374..421/1 | 0:374..389/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:580..598/2 [KCMY printing]
77 s20 r2 0:72..119@390..437/1 | 0:390..405/1 [KCMY Odd printing]
80 s20 r2 0:85..132@406..453/1 | 0:406..421/1 [KCMY Odd printing]
85 s20 r2 0:96..143@422..469/1 | 0:422..437/1 [KCMY Odd printing]
88 s20 r2 0:109..156@438..485/1 | 0:438..453/1 [KCMY Odd printing]
93 s20 r2 0:120..167@454..501/1 | 0:454..469/1 [KCMY Odd printing]
96 s20 r2 0:133..180@470..517/1 | 0:470..485/1 [KCMY Odd printing]
101 s20 r2 0:144..191@486..533/1 | 0:486..501/1 [KCMY Odd printing]
104 s20 r2 0:157..254@502..599/1 | 0:502..517/1 [KCMY Odd printing]
108 s20 r2 0:169..250@518..599/1 | 0:518..533/1 [KCMY Odd printing]
108 s20 r2 0:185..250@534..599/1 | 0:534..599/1 [KCMY Odd printing]
ended
)"},
      {"fine: one colour row", BuildFineMode, false, 150, {{0, 122}}, {{78, 79}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..118/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:120..138/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:140..154/2 [Smart Pass]
-412 s15 r3 0:171..292@0..121/1 | 0:0..121/1 [Smart Pass]
0 s20 r2 | 0:122..179/1 [Smart Pass]
-328 s20 r1 1,2,3:57..64@156..170/2 | [Enter shingled region]
-311 s20 r1 1,2,3:49..64@156..186/2 | [KCMY printing]
-296 s20 r1 1,2,3:41..64@156..202/2 | [KCMY Odd printing]
-279 s20 r1 1,2,3:33..64@156..218/2 | [KCMY printing]
-264 s20 r1 1,2,3:25..64@156..234/2 | [KCMY Odd printing]
-247 s20 r1 1,2,3:17..64@156..250/2 | [KCMY printing]
-232 s20 r1 1,2,3:9..64@156..266/2 | [KCMY Odd printing]
-215 s20 r1 1,2,3:1..64@156..282/2 | 1,2,3,4,5,6:156..170/2 [KCMY printing]
0 s20 r2 | 0:180..299/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:172..298/2 [KCMY Odd printing]
ended
)"},
      {"fine: colour bands across black bands", BuildFineMode, false, 250, {{0, 178}, {236, 307}}, {{16, 66}, {191, 232}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..30/2 [CMY at TOF]
-368 s20 r1 1,2,3:15..22@32..46/2 | [CMY at TOF]
-363 s20 r1 1,2,3:13..28@32..62/2 | [CMY at TOF]
-360 s20 r1 1,2,3:11..34@32..78/2 | [CMY at TOF]
-355 s20 r1 1,2,3:9..40@32..94/2 | [CMY at TOF]
-352 s20 r1 1,2,3:7..46@32..110/2 | [CMY at TOF]
-347 s20 r1 1,2,3:5..52@32..126/2 | [CMY at TOF]
-344 s20 r1 1,2,3:3..58@32..142/2 | [CMY at TOF]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [CMY at TOF]
-339 s20 r2 0:98..120@0..22/1 | [KCMY Odd printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-324 s20 r2 0:83..120@0..37/1 | [KCMY printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
-307 s20 r2 0:72..119@6..53/1 | 0:6..22/1 [KCMY Odd printing]
-292 s20 r1 1,2,3:1..64@80..206/2 | 1,2,3,4,5,6:80..94/2 [KCMY Odd printing]
-292 s20 r2 0:74..120@23..69/1 | 0:23..37/1 [KCMY printing]
-275 s20 r1 1,2,3:1..64@96..222/2 | 1,2,3,4,5,6:96..110/2 [KCMY printing]
-275 s20 r2 0:72..119@38..85/1 | 0:38..53/1 [KCMY Odd printing]
-260 s20 r1 1,2,3:1..64@112..238/2 | 1,2,3,4,5,6:112..126/2 [KCMY Odd printing]
-260 s20 r2 0:73..120@54..101/1 | 0:54..69/1 [KCMY printing]
-243 s20 r1 1,2,3:1..64@128..254/2 | 1,2,3,4,5,6:128..142/2 [KCMY printing]
-243 s20 r2 0:72..119@70..117/1 | 0:70..85/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:144..278/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:280..318/2 [KCMY Odd to K]
-212 s20 r2 0:57..120@86..149/1 | 0:86..101/1 [K-only printing]
-180 s20 r2 0:41..116@102..177/1 | 0:102..117/1 [K-only printing]
-176 s20 r2 0:53..112@118..177/1 | 0:118..149/1 [K-only printing]
-172 s20 r2 0:81..108@150..177/1 | 0:150..177/1 [K-only printing]
0 s20 r2 | 0:178..235/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:320..380/2 [Smart Pass]
-168 s15 r3 0:163..233@236..306/1 | 0:236..306/1 [Smart Pass]
0 s20 r2 | 0:307..459/1 [Smart Pass]
-104 s20 r1 1,2,3:58..64@382..394/2 | [Enter shingled region]
-87 s20 r1 1,2,3:50..64@382..410/2 | [KCMY printing]
-72 s20 r1 1,2,3:42..64@382..426/2 | [KCMY Odd printing]
-55 s20 r1 1,2,3:34..64@382..442/2 | [KCMY printing]
-40 s20 r1 1,2,3:26..64@382..458/2 | [KCMY Odd printing]
-23 s20 r1 1,2,3:18..64@382..474/2 | [KCMY printing]
-8 s20 r1 1,2,3:10..64@382..490/2 | [KCMY Odd printing]
0 s20 r2 | 0:460..499/1 [KCMY printing]
-3 s20 r1 1,2,3:8..62@382..490/2 | 1,2,3,4,5,6:382..394/2 [KCMY printing]
4 s20 r1 1,2,3:11..62@396..498/2 | 1,2,3,4,5,6:396..410/2 [KCMY printing]
9 s20 r1 1,2,3:17..60@412..498/2 | 1,2,3,4,5,6:412..426/2 [KCMY printing]
12 s20 r1 1,2,3:23..58@428..498/2 | 1,2,3,4,5,6:428..442/2 [KCMY printing]
17 s20 r1 1,2,3:29..56@444..498/2 | 1,2,3,4,5,6:444..458/2 [KCMY printing]
20 s20 r1 1,2,3:35..54@460..498/2 | 1,2,3,4,5,6:460..474/2 [KCMY printing]
25 s20 r1 1,2,3:41..52@476..498/2 | 1,2,3,4,5,6:476..490/2 [KCMY printing]
28 s20 r1 1,2,3:47..50@492..498/2 | [KCMY printing]
33 s20 r1 1,2,3:45..48@492..498/2 | 1,2,3,4,5,6:492..498/2 [KCMY printing]
ended
)"},
      {"fine: colour to the end", BuildFineMode, false, 150, {{0, 240}}, {{129, 149}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..118/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:120..138/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:140..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..178/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:180..198/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:200..218/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:220..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..256/2 [Smart Pass]
-292 s15 r3 0:51..290@0..239/1 | 0:0..239/1 [Smart Pass]
0 s20 r2 | 0:240..279/1 [Smart Pass]
-228 s20 r1 1,2,3:58..64@258..270/2 | [Enter shingled region]
-211 s20 r1 1,2,3:50..64@258..286/2 | [KCMY printing]
0 s20 r2 | 0:280..299/1 [KCMY Odd printing]
-196 s20 r1 1,2,3:42..62@258..298/2 | [KCMY Odd printing]
-191 s20 r1 1,2,3:40..60@258..298/2 | [KCMY Odd printing]
-188 s20 r1 1,2,3:38..58@258..298/2 | [KCMY Odd printing]
-183 s20 r1 1,2,3:36..56@258..298/2 | [KCMY Odd printing]
-180 s20 r1 1,2,3:34..54@258..298/2 | [KCMY Odd printing]
-175 s20 r1 1,2,3:32..52@258..298/2 | 1,2,3,4,5,6:258..270/2 [KCMY Odd printing]
-172 s20 r1 1,2,3:37..50@272..298/2 | 1,2,3,4,5,6:272..286/2 [KCMY Odd printing]
-167 s20 r1 1,2,3:43..48@288..298/2 | 1,2,3,4,5,6:288..298/2 [KCMY Odd printing]
ended
)"},
      {"fine: short black and colour at the top", BuildFineMode, false, 150, {{0, 22}}, {{0, 4}}, R"(
-400 s20 r1 1,2,3:15..22@0..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:13..28@0..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:11..34@0..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:9..40@0..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:7..46@0..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:5..52@0..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:3..58@0..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..14/2 [CMY at TOF]
0 s20 r2 | 1,2,3,4,5,6:16..158/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:160..178/2 [KCMY Odd to K]
-340 s20 r2 0:99..120@0..21/1 | [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:180..298/2 [K-only printing]
-336 s20 r2 0:95..116@0..21/1 | [K-only printing]
-332 s20 r2 0:91..112@0..21/1 | 0:0..21/1 [K-only printing]
0 s20 r2 | 0:22..299/1 [Smart Pass]
ended
)"},
      {"four: colour at the top and in black", BuildFourPassMode, false, 300, {{234, 567}}, {{0, 33}, {180, 194}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF]
-400 s20 r1 1,2,3:15..22@0..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:13..28@0..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:11..34@0..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:9..40@0..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:7..46@0..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:5..52@0..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:3..58@0..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..14/2 [CMY at TOF]
-356 s20 r1 1,2,3:1..64@16..142/2 | 1,2,3,4,5,6:16..30/2 [KCMY Odd printing]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [KCMY printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
0 s20 r2 | 0:60..219/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:80..218/2 [KCMY Odd printing]
0 s20 r2 | 0:220..233/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:220..238/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..258/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [KCMY Odd to K]
0 s20 r2 | 1,2,3,4,5,6:300..358/2 [K-only printing]
-124 s20 r1 1,2,3:57..64@360..374/2 | [Enter shingled region]
-124 s20 r2 0:117..120@234..237/1 | [KCMY printing]
-107 s20 r1 1,2,3:49..64@360..390/2 | [KCMY printing]
-107 s20 r2 0:100..120@234..254/1 | [KCMY Odd printing]
-92 s20 r1 1,2,3:41..64@360..406/2 | [KCMY Odd printing]
-92 s20 r2 0:85..120@234..269/1 | [KCMY printing]
-75 s20 r1 1,2,3:33..64@360..422/2 | [KCMY printing]
-75 s20 r2 0:68..120@234..286/1 | 0:234..237/1 [KCMY Odd printing]
-60 s20 r1 1,2,3:25..64@360..438/2 | [KCMY Odd printing]
-60 s20 r2 0:57..120@238..301/1 | 0:238..254/1 [KCMY printing]
-43 s20 r1 1,2,3:17..64@360..454/2 | [KCMY printing]
-43 s20 r2 0:57..120@255..318/1 | 0:255..269/1 [KCMY Odd printing]
-28 s20 r1 1,2,3:9..64@360..470/2 | [KCMY Odd printing]
-28 s20 r2 0:57..120@270..333/1 | 0:270..286/1 [KCMY printing]
-11 s20 r1 1,2,3:1..64@360..486/2 | 1,2,3,4,5,6:360..374/2 [KCMY printing]
-11 s20 r2 0:57..120@287..350/1 | 0:287..301/1 [KCMY Odd printing]
4 s20 r1 1,2,3:1..64@376..502/2 | 1,2,3,4,5,6:376..390/2 [KCMY Odd printing]
4 s20 r2 0:57..120@302..365/1 | 0:302..318/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:392..518/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:520..538/2 [KCMY printing]
21 s20 r2 0:57..120@319..382/1 | 0:319..333/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:540..598/2 [KCMY Odd printing]
36 s20 r2 0:57..120@334..397/1 | 0:334..350/1 [KCMY printing]
41 s20 r2 0:69..131@351..413/1 | 0:351..365/1 [KCMY printing]
44 s20 r2 0:81..144@366..429/1 | 0:366..382/1 [KCMY printing]
49 s20 r2 0:93..155@383..445/1 | 0:383..397/1 [KCMY printing]
52 s20 r2 0:105..168@398..461/1 | 0:398..413/1 [KCMY printing]
57 s20 r2 0:116..179@414..477/1 | 0:414..429/1 [KCMY printing]
60 s20 r2 0:129..192@430..493/1 | 0:430..445/1 [KCMY printing]
65 s20 r2 0:140..292@446..598/1 | 0:446..461/1 [KCMY printing]
65 s20 r2 0:156..292@462..598/1 | 0:462..477/1 [KCMY printing]
68 s20 r2 0:169..290@478..599/1 | 0:478..493/1 [KCMY printing]
68 s20 r2 0:185..290@494..599/1 | 0:494..598/1 [KCMY printing]
232 s20 r2 0:126..126@599..599/1 | [K-only printing]
236 s20 r2 0:122..122@599..599/1 | 0:599..599/1 [K-only printing]
ended
)"},
      {"four: colour over black bands", BuildFourPassMode, false, 300, {{201, 471}, {499, 563}}, {{37, 100}}, R"(
0 s20 r2 | 0:0..59/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 0:60..79/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..72/2 [Smart Pass]
0 s20 r2 | 0:80..99/1 [Smart Pass]
-412 s20 r1 1,2,3:58..64@74..86/2 | [Enter shingled region]
-395 s20 r1 1,2,3:50..64@74..102/2 | [KCMY printing]
-380 s20 r1 1,2,3:42..64@74..118/2 | [KCMY Odd printing]
-363 s20 r1 1,2,3:34..64@74..134/2 | [KCMY printing]
-348 s20 r1 1,2,3:26..64@74..150/2 | [KCMY Odd printing]
-331 s20 r1 1,2,3:18..64@74..166/2 | [KCMY printing]
-316 s20 r1 1,2,3:10..64@74..182/2 | [KCMY Odd printing]
-299 s20 r1 1,2,3:2..64@74..198/2 | 1,2,3,4,5,6:74..86/2 [KCMY printing]
-284 s20 r1 1,2,3:1..64@88..214/2 | 1,2,3,4,5,6:88..102/2 [KCMY Odd printing]
-267 s20 r1 1,2,3:1..64@104..230/2 | 1,2,3,4,5,6:104..118/2 [KCMY printing]
-252 s20 r1 1,2,3:1..64@120..246/2 | 1,2,3,4,5,6:120..134/2 [KCMY Odd printing]
-252 s20 r2 0:111..120@100..109/1 | [KCMY printing]
-235 s20 r1 1,2,3:1..64@136..262/2 | 1,2,3,4,5,6:136..150/2 [KCMY printing]
-235 s20 r2 0:94..120@100..126/1 | [KCMY Odd printing]
-220 s20 r1 1,2,3:1..64@152..278/2 | 1,2,3,4,5,6:152..166/2 [KCMY Odd printing]
-220 s20 r2 0:79..120@100..141/1 | [KCMY printing]
-203 s20 r1 1,2,3:1..64@168..294/2 | 1,2,3,4,5,6:168..182/2 [KCMY printing]
-203 s20 r2 0:62..120@100..158/1 | 0:100..109/1 [KCMY Odd printing]
-188 s20 r1 1,2,3:1..64@184..310/2 | 1,2,3,4,5,6:184..198/2 [KCMY Odd printing]
-188 s20 r2 0:57..120@110..173/1 | 0:110..126/1 [KCMY printing]
0 s20 r2 | 0:127..199/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:200..338/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:340..418/2 [KCMY to K]
-172 s20 r2 0:131..136@200..205/1 | [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:420..498/2 [K-only printing]
-140 s20 r2 0:99..136@200..237/1 | [K-only printing]
-108 s20 r2 0:67..136@200..269/1 | [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:500..538/2 [K-only printing]
-76 s20 r2 0:35..136@200..301/1 | 0:200..205/1 [K-only printing]
-44 s20 r2 0:9..136@206..333/1 | 0:206..237/1 [K-only printing]
-12 s20 r2 0:9..136@238..365/1 | 0:238..269/1 [K-only printing]
20 s20 r2 0:9..136@270..397/1 | 0:270..301/1 [K-only printing]
52 s20 r2 0:9..136@302..429/1 | 0:302..333/1 [K-only printing]
68 s20 r2 0:25..161@334..470/1 | 0:334..365/1 [K-only printing]
72 s20 r2 0:53..157@366..470/1 | 0:366..397/1 [K-only printing]
76 s20 r2 0:81..153@398..470/1 | 0:398..429/1 [K-only printing]
80 s20 r2 0:109..149@430..470/1 | 0:430..470/1 [Smart Pass]
0 s20 r2 | 0:471..497/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:540..598/2 [Smart Pass]
92 s15 r3 0:165..266@498..599/1 | 0:498..599/1 [Smart Pass]
ended
)"},
      {"four: a short colour band", BuildFourPassMode, false, 200, {{0, 321}}, {{100, 105}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..118/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:120..138/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:140..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..178/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:180..198/2 [Smart Pass]
-348 s20 r2 0:107..136@0..29/1 | [K-only printing]
-316 s20 r2 0:75..136@0..61/1 | [K-only printing]
-283 s20 r1 1,2,3:57..64@200..214/2 | [K-only printing]
-283 s20 r2 0:42..135@0..93/1 | [K-only printing]
-268 s20 r1 1,2,3:49..64@200..230/2 | [K-only printing]
-268 s20 r2 0:27..136@0..109/1 | 0:0..29/1 [K-only printing]
-251 s20 r1 1,2,3:41..64@200..246/2 | [K-only printing]
-251 s20 r2 0:40..135@30..125/1 | 0:30..61/1 [KCMY Odd printing]
-236 s20 r1 1,2,3:33..64@200..262/2 | [KCMY Odd printing]
-236 s20 r2 0:57..120@62..125/1 | 0:62..93/1 [KCMY printing]
-219 s20 r1 1,2,3:25..64@200..278/2 | [KCMY printing]
-219 s20 r2 0:72..120@94..142/1 | 0:94..109/1 [KCMY Odd printing]
-204 s20 r1 1,2,3:17..64@200..294/2 | [KCMY Odd printing]
-204 s20 r2 0:73..120@110..157/1 | 0:110..125/1 [KCMY printing]
-187 s20 r1 1,2,3:9..64@200..310/2 | [KCMY printing]
-187 s20 r2 0:72..120@126..174/1 | [KCMY Odd printing]
-172 s20 r1 1,2,3:1..64@200..326/2 | 1,2,3,4,5,6:200..214/2 [KCMY Odd printing]
-172 s20 r2 0:57..120@126..189/1 | 0:126..142/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:216..358/2 [KCMY printing]
-155 s20 r2 0:57..120@143..206/1 | 0:143..157/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:360..398/2 [KCMY Odd printing]
-152 s20 r2 0:69..132@158..221/1 | 0:158..174/1 [KCMY Odd printing]
-147 s20 r2 0:81..143@175..237/1 | 0:175..189/1 [KCMY Odd printing]
-144 s20 r2 0:93..156@190..253/1 | 0:190..206/1 [KCMY Odd printing]
-139 s20 r2 0:105..167@207..269/1 | 0:207..221/1 [KCMY Odd printing]
-136 s20 r2 0:117..180@222..285/1 | 0:222..237/1 [KCMY Odd printing]
-131 s20 r2 0:128..191@238..301/1 | 0:238..253/1 [KCMY Odd printing]
-128 s20 r2 0:141..286@254..399/1 | 0:254..269/1 [KCMY Odd printing]
-128 s20 r2 0:157..286@270..399/1 | 0:270..285/1 [KCMY Odd printing]
-124 s20 r2 0:169..282@286..399/1 | 0:286..301/1 [KCMY Odd printing]
-124 s20 r2 0:185..282@302..399/1 | 0:302..399/1 [KCMY Odd printing]
ended
)"},
      {"four: colour bands across black bands", BuildFourPassMode, false, 250, {{0, 178}, {236, 307}}, {{16, 66}, {191, 232}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..30/2 [CMY at TOF]
-368 s20 r1 1,2,3:15..22@32..46/2 | [CMY at TOF]
-363 s20 r1 1,2,3:13..28@32..62/2 | [CMY at TOF]
-360 s20 r1 1,2,3:11..34@32..78/2 | [CMY at TOF]
-355 s20 r1 1,2,3:9..40@32..94/2 | [CMY at TOF]
-352 s20 r1 1,2,3:7..46@32..110/2 | [CMY at TOF]
-347 s20 r1 1,2,3:5..52@32..126/2 | [CMY at TOF]
-344 s20 r1 1,2,3:3..58@32..142/2 | [CMY at TOF]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [CMY at TOF]
-339 s20 r2 0:98..120@0..22/1 | [KCMY Odd printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-324 s20 r2 0:83..120@0..37/1 | [KCMY printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
-307 s20 r2 0:66..120@0..54/1 | [KCMY Odd printing]
-292 s20 r1 1,2,3:1..64@80..206/2 | 1,2,3,4,5,6:80..94/2 [KCMY Odd printing]
-292 s20 r2 0:57..120@6..69/1 | 0:6..22/1 [KCMY printing]
-275 s20 r1 1,2,3:1..64@96..222/2 | 1,2,3,4,5,6:96..110/2 [KCMY printing]
-275 s20 r2 0:57..120@23..86/1 | 0:23..37/1 [KCMY Odd printing]
-260 s20 r1 1,2,3:1..64@112..238/2 | 1,2,3,4,5,6:112..126/2 [KCMY Odd printing]
-260 s20 r2 0:57..120@38..101/1 | 0:38..54/1 [KCMY printing]
-243 s20 r1 1,2,3:1..64@128..254/2 | 1,2,3,4,5,6:128..142/2 [KCMY printing]
-243 s20 r2 0:57..120@55..118/1 | 0:55..69/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:144..278/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:280..358/2 [KCMY Odd to K]
-228 s20 r2 0:57..136@70..149/1 | 0:70..86/1 [K-only printing]
-196 s20 r2 0:42..132@87..177/1 | 0:87..101/1 [K-only printing]
-192 s20 r2 0:53..128@102..177/1 | 0:102..118/1 [K-only printing]
-188 s20 r2 0:66..124@119..177/1 | 0:119..149/1 [K-only printing]
-184 s20 r2 0:93..120@150..177/1 | 0:150..177/1 [K-only printing]
0 s20 r2 | 0:178..235/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:360..380/2 [Smart Pass]
-184 s15 r3 0:179..249@236..306/1 | 0:236..306/1 [Smart Pass]
0 s20 r2 | 0:307..459/1 [Smart Pass]
-104 s20 r1 1,2,3:58..64@382..394/2 | [Enter shingled region]
-87 s20 r1 1,2,3:50..64@382..410/2 | [KCMY printing]
-72 s20 r1 1,2,3:42..64@382..426/2 | [KCMY Odd printing]
-55 s20 r1 1,2,3:34..64@382..442/2 | [KCMY printing]
-40 s20 r1 1,2,3:26..64@382..458/2 | [KCMY Odd printing]
-23 s20 r1 1,2,3:18..64@382..474/2 | [KCMY printing]
-8 s20 r1 1,2,3:10..64@382..490/2 | [KCMY Odd printing]
0 s20 r2 | 0:460..499/1 [KCMY printing]
-3 s20 r1 1,2,3:8..62@382..490/2 | 1,2,3,4,5,6:382..394/2 [KCMY printing]
4 s20 r1 1,2,3:11..62@396..498/2 | 1,2,3,4,5,6:396..410/2 [KCMY printing]
9 s20 r1 1,2,3:17..60@412..498/2 | 1,2,3,4,5,6:412..426/2 [KCMY printing]
12 s20 r1 1,2,3:23..58@428..498/2 | 1,2,3,4,5,6:428..442/2 [KCMY printing]
17 s20 r1 1,2,3:29..56@444..498/2 | 1,2,3,4,5,6:444..458/2 [KCMY printing]
20 s20 r1 1,2,3:35..54@460..498/2 | 1,2,3,4,5,6:460..474/2 [KCMY printing]
25 s20 r1 1,2,3:41..52@476..498/2 | 1,2,3,4,5,6:476..490/2 [KCMY printing]
28 s20 r1 1,2,3:47..50@492..498/2 | [KCMY printing]
33 s20 r1 1,2,3:45..48@492..498/2 | 1,2,3,4,5,6:492..498/2 [KCMY printing]
ended
)"},
      {"four: colour to the end", BuildFourPassMode, false, 150, {{0, 240}}, {{129, 149}}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..58/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:60..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..98/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:100..118/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:120..138/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:140..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..178/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:180..198/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:200..218/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:220..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..256/2 [Smart Pass]
-292 s15 r3 0:51..290@0..239/1 | 0:0..239/1 [Smart Pass]
0 s20 r2 | 0:240..279/1 [Smart Pass]
-228 s20 r1 1,2,3:58..64@258..270/2 | [Enter shingled region]
-211 s20 r1 1,2,3:50..64@258..286/2 | [KCMY printing]
0 s20 r2 | 0:280..299/1 [KCMY Odd printing]
-196 s20 r1 1,2,3:42..62@258..298/2 | [KCMY Odd printing]
-191 s20 r1 1,2,3:40..60@258..298/2 | [KCMY Odd printing]
-188 s20 r1 1,2,3:38..58@258..298/2 | [KCMY Odd printing]
-183 s20 r1 1,2,3:36..56@258..298/2 | [KCMY Odd printing]
-180 s20 r1 1,2,3:34..54@258..298/2 | [KCMY Odd printing]
-175 s20 r1 1,2,3:32..52@258..298/2 | 1,2,3,4,5,6:258..270/2 [KCMY Odd printing]
-172 s20 r1 1,2,3:37..50@272..298/2 | 1,2,3,4,5,6:272..286/2 [KCMY Odd printing]
-167 s20 r1 1,2,3:43..48@288..298/2 | 1,2,3,4,5,6:288..298/2 [KCMY Odd printing]
ended
)"},
      // Pages on which the fine machine's to-K room (160) and the three-pass
      // machine's to-K nozzle (96) decide the plan; recorded from the machines.
      {"fine: colour at the top over three black bands", BuildFineMode, false, 183, {{220, 236}, {5, 131}, {39, 263}}, {{1, 44}}, R"(
0 s20 r2 | 0:0..3/1 [CMY at TOF]
0 s20 r2 | 1,2,3,4,5,6:0..0/2 [CMY at TOF]
-400 s20 r1 1,2,3:16..22@2..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:14..28@2..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:12..34@2..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:10..40@2..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:8..46@2..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:6..52@2..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:4..58@2..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:2..64@2..126/2 | 1,2,3,4,5,6:2..14/2 [CMY at TOF]
-356 s20 r1 1,2,3:1..64@16..142/2 | 1,2,3,4,5,6:16..30/2 [KCMY Odd printing]
-356 s20 r2 0:119..120@4..5/1 | [KCMY printing]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [KCMY printing]
-339 s20 r2 0:102..119@4..21/1 | [KCMY Odd printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-324 s20 r2 0:87..120@4..37/1 | 0:4..5/1 [KCMY printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
-307 s20 r2 0:72..119@6..53/1 | 0:6..21/1 [KCMY Odd printing]
-292 s20 r1 1,2,3:1..64@80..206/2 | 1,2,3,4,5,6:80..94/2 [KCMY Odd printing]
-292 s20 r2 0:73..120@22..69/1 | 0:22..37/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:96..238/2 [KCMY printing]
-275 s20 r2 0:72..119@38..85/1 | 0:38..53/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..258/2 [KCMY Odd printing]
-260 s20 r2 0:73..120@54..101/1 | 0:54..69/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:260..278/2 [KCMY printing]
-243 s20 r2 0:72..119@70..117/1 | 0:70..85/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:280..298/2 [KCMY Odd printing]
-228 s20 r2 0:73..120@86..133/1 | 0:86..101/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:300..318/2 [KCMY printing]
-211 s20 r2 0:72..119@102..149/1 | 0:102..117/1 [KCMY Odd printing]
-196 s20 r2 0:73..120@118..165/1 | 0:118..133/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:320..338/2 [KCMY printing]
-179 s20 r2 0:72..119@134..181/1 | 0:134..149/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:340..358/2 [KCMY Odd printing]
-164 s20 r2 0:73..120@150..197/1 | 0:150..165/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:360..364/2 [KCMY printing]
-159 s20 r2 0:84..131@166..213/1 | 0:166..181/1 [KCMY printing]
-156 s20 r2 0:97..144@182..229/1 | 0:182..197/1 [KCMY printing]
-151 s20 r2 0:108..155@198..245/1 | 0:198..213/1 [KCMY printing]
-148 s20 r2 0:121..168@214..261/1 | 0:214..229/1 [KCMY printing]
-143 s20 r2 0:132..179@230..277/1 | 0:230..245/1 [KCMY printing]
-140 s20 r2 0:145..192@246..293/1 | 0:246..261/1 [KCMY printing]
-135 s20 r2 0:156..259@262..365/1 | 0:262..277/1 [KCMY printing]
-132 s20 r2 0:169..256@278..365/1 | 0:278..293/1 [KCMY printing]
-132 s20 r2 0:185..256@294..365/1 | 0:294..365/1 [KCMY printing]
ended
)"},
      {"fine: colour near the top, black below it", BuildFineMode, false, 188, {{112, 245}, {141, 144}}, {{26, 50}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF]
0 s20 r2 | 1,2,3,4,5,6:0..50/2 [CMY at TOF]
0 s20 r2 | 0:60..79/1 [CMY at TOF]
-348 s20 r1 1,2,3:15..22@52..66/2 | [CMY at TOF]
-343 s20 r1 1,2,3:13..28@52..82/2 | [CMY at TOF]
-340 s20 r1 1,2,3:11..34@52..98/2 | [CMY at TOF]
-335 s20 r1 1,2,3:9..40@52..114/2 | [CMY at TOF]
-332 s20 r1 1,2,3:7..46@52..130/2 | [CMY at TOF]
-327 s20 r1 1,2,3:5..52@52..146/2 | [CMY at TOF]
-324 s20 r1 1,2,3:3..58@52..162/2 | [CMY at TOF]
-319 s20 r1 1,2,3:1..64@52..178/2 | 1,2,3,4,5,6:52..66/2 [CMY at TOF]
-304 s20 r1 1,2,3:1..64@68..194/2 | 1,2,3,4,5,6:68..82/2 [KCMY Odd printing]
-287 s20 r1 1,2,3:1..64@84..210/2 | 1,2,3,4,5,6:84..98/2 [KCMY printing]
0 s20 r2 | 0:80..111/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:100..238/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..278/2 [KCMY Odd to K]
0 s20 r2 | 1,2,3,4,5,6:280..374/2 [K-only printing]
-224 s20 r2 0:95..120@112..137/1 | [K-only printing]
-192 s20 r2 0:63..120@112..169/1 | [K-only printing]
-160 s20 r2 0:31..120@112..201/1 | 0:112..137/1 [K-only printing]
-156 s20 r2 0:53..159@138..244/1 | 0:138..169/1 [K-only printing]
-152 s20 r2 0:81..155@170..244/1 | 0:170..201/1 [K-only printing]
-148 s20 r2 0:109..151@202..244/1 | 0:202..244/1 [K-only printing]
0 s20 r2 | 0:245..375/1 [Smart Pass]
ended
)"},
      {"three: two colour bands, no black", BuildThreePassMode, false, 161, {}, {{145, 161}, {18, 43}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF Pass]
0 s20 r2 | 1,2,3,4,5,6:0..34/2 [CMY at TOF Pass]
0 s20 r2 | 0:60..79/1 [CMY at TOF Pass]
-348 s20 r1 1,2,3:7..22@36..66/2 | [CMY at TOF Pass]
-343 s20 r1 1,2,3:5..36@36..98/2 | [CMY at TOF Pass]
-340 s20 r1 1,2,3:3..50@36..130/2 | [CMY at TOF Pass]
-335 s20 r1 1,2,3:1..64@36..162/2 | 1,2,3,4,5,6:36..66/2 [CMY at TOF Pass]
-304 s20 r1 1,2,3:1..64@68..194/2 | 1,2,3,4,5,6:68..98/2 [KCMY Odd printing]
0 s20 r2 | 0:80..239/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:100..238/2 [KCMY printing]
0 s20 r2 | 0:240..279/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:240..278/2 [KCMY printing]
0 s20 r2 | 0:280..319/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:280..288/2 [KCMY printing]
0 s20 r2 | 0:320..321/1 [KCMY printing]
-207 s20 r1 1,2,3:64..64@290..290/2 | [KCMY printing]
-176 s20 r1 1,2,3:48..63@290..320/2 | [KCMY Odd printing]
-171 s20 r1 1,2,3:46..61@290..320/2 | [KCMY Odd printing]
-168 s20 r1 1,2,3:44..59@290..320/2 | 1,2,3,4,5,6:290..290/2 [KCMY Odd printing]
-163 s20 r1 1,2,3:43..57@292..320/2 | 1,2,3,4,5,6:292..320/2 [KCMY Odd printing]
ended
)"},
  };
  // Callers get the shared list itself, not a copy, and cannot change the expected values through
  // the const reference. Since the function is inline, every source file that includes the header
  // sees the same single list. The list does not grow after it is filled, so references to its
  // entries stay valid as well, and the name and plan pointers lead to literals that outlive any
  // copy of an entry.
  return plans;
}

// Hand-overs whose values the whole plans above do not reach: a page that
// brings the machine to the hand-over, and the stretch of its plan from
// sweep `first` on, worked out from the machine tables with the page's
// layout (black nozzle n over grid row n + h + 241 at head position h,
// colour nozzle n over 2n + h + 370 at an even h). Each page is chosen so
// that the value is the edge of what it prints: one lower changes a line.
// Pages on the link with replies, whose pens use nozzles 1 to 300 (the
// write-only link leaves the outer nozzles out); recorded from the machines.
// The last two also pin the smart pass's limit (e + n) and nozzle 300.
inline const std::vector<Plan>& RepliesPlans() {
  // The wider nozzle range can remove whole sweeps, not just shift a number. In "four: colour at
  // the top and in black", black nozzle 292 at position 65 is over row 598, so the plan in the
  // first list stops one row short there and needs two more sweeps, at 232 and 236, for row 599
  // alone. Here nozzle 293 takes part at 65 and is over 599, and the plan ends after the sweeps at
  // 68. Both entries describe the same page, so do not copy a plan from one list to the other.
  static const std::vector<Plan> plans = {
      {"quick: colour first", BuildQuickMode, false, 100, {{40, 160}}, {{30, 60}}, R"(
0 s20 r2 | 0:0..39/1 [Printing]
0 s20 r2 | 1,2,3:0..58/2 [Printing]
-312 s20 r3 1,2,3:1..64@60..186/2 | 1,2,3:60..186/2 [Printing]
0 s20 r2 | 1,2,3:188..198/2 [Printing]
-312 s20 r3 0:111..270@40..199/1 | 0:40..199/1 [Printing]
ended
)"},
      {"normal: colour at the top, black below", BuildNormalMode, false, 300, {{224, 487}, {552, 565}}, {{0, 59}}, R"(
0 s20 r2 | 0:0..79/1 [CMY at TOF]
-376 s20 r1 1,2,3:3..34@0..62/2 | [TOF to KCMY Transition]
-372 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..62/2 [TOF to KCMY Transition]
-308 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..126/2 [KCMY printing]
0 s20 r2 | 0:80..223/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:128..258/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:300..378/2 [Begin KCMY to K transition]
0 s20 r2 | 1,2,3,4,5,6:380..518/2 [Continue KCMY to K transition]
-180 s20 r2 0:163..256@224..317/1 | [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:520..538/2 [K-only printing]
-52 s20 r2 0:35..256@224..445/1 | 0:224..317/1 [K-only printing]
60 s20 r2 0:17..185@318..486/1 | 0:318..445/1 [K-only printing]
64 s20 r2 0:141..181@446..486/1 | 0:446..486/1 [Smart Pass]
0 s20 r2 | 0:487..551/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:540..598/2 [Smart Pass]
68 s15 r3 0:243..290@552..599/1 | 0:552..599/1 [Smart Pass]
ended
)"},
      {"normal one-pass: black only", BuildNormalMode, true, 250, {{0, 498}}, {}, R"(
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..318/2 [Smart Pass]
-244 s20 r2 0:3..192@0..189/1 | 0:0..189/1 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:320..398/2 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:400..478/2 [K-only printing]
0 s20 r2 | 1,2,3,4,5,6:480..498/2 [K-only printing]
-52 s20 r2 0:1..192@190..381/1 | 0:190..381/1 [K-only printing]
-40 s20 r2 0:181..298@382..499/1 | 0:382..499/1 [Smart Pass]
ended
)"},
      {"four: colour at the top and in black", BuildFourPassMode, false, 300, {{234, 567}}, {{0, 33}, {180, 194}}, R"(
0 s20 r2 | 0:0..59/1 [CMY at TOF]
-400 s20 r1 1,2,3:15..22@0..14/2 | [CMY at TOF]
-395 s20 r1 1,2,3:13..28@0..30/2 | [CMY at TOF]
-392 s20 r1 1,2,3:11..34@0..46/2 | [CMY at TOF]
-387 s20 r1 1,2,3:9..40@0..62/2 | [CMY at TOF]
-384 s20 r1 1,2,3:7..46@0..78/2 | [CMY at TOF]
-379 s20 r1 1,2,3:5..52@0..94/2 | [CMY at TOF]
-376 s20 r1 1,2,3:3..58@0..110/2 | [CMY at TOF]
-371 s20 r1 1,2,3:1..64@0..126/2 | 1,2,3,4,5,6:0..14/2 [CMY at TOF]
-356 s20 r1 1,2,3:1..64@16..142/2 | 1,2,3,4,5,6:16..30/2 [KCMY Odd printing]
-339 s20 r1 1,2,3:1..64@32..158/2 | 1,2,3,4,5,6:32..46/2 [KCMY printing]
-324 s20 r1 1,2,3:1..64@48..174/2 | 1,2,3,4,5,6:48..62/2 [KCMY Odd printing]
-307 s20 r1 1,2,3:1..64@64..190/2 | 1,2,3,4,5,6:64..78/2 [KCMY printing]
0 s20 r2 | 0:60..219/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:80..218/2 [KCMY Odd printing]
0 s20 r2 | 0:220..233/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:220..238/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:240..258/2 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:260..298/2 [KCMY Odd to K]
0 s20 r2 | 1,2,3,4,5,6:300..358/2 [K-only printing]
-124 s20 r1 1,2,3:57..64@360..374/2 | [Enter shingled region]
-124 s20 r2 0:117..120@234..237/1 | [KCMY printing]
-107 s20 r1 1,2,3:49..64@360..390/2 | [KCMY printing]
-107 s20 r2 0:100..120@234..254/1 | [KCMY Odd printing]
-92 s20 r1 1,2,3:41..64@360..406/2 | [KCMY Odd printing]
-92 s20 r2 0:85..120@234..269/1 | [KCMY printing]
-75 s20 r1 1,2,3:33..64@360..422/2 | [KCMY printing]
-75 s20 r2 0:68..120@234..286/1 | 0:234..237/1 [KCMY Odd printing]
-60 s20 r1 1,2,3:25..64@360..438/2 | [KCMY Odd printing]
-60 s20 r2 0:57..120@238..301/1 | 0:238..254/1 [KCMY printing]
-43 s20 r1 1,2,3:17..64@360..454/2 | [KCMY printing]
-43 s20 r2 0:57..120@255..318/1 | 0:255..269/1 [KCMY Odd printing]
-28 s20 r1 1,2,3:9..64@360..470/2 | [KCMY Odd printing]
-28 s20 r2 0:57..120@270..333/1 | 0:270..286/1 [KCMY printing]
-11 s20 r1 1,2,3:1..64@360..486/2 | 1,2,3,4,5,6:360..374/2 [KCMY printing]
-11 s20 r2 0:57..120@287..350/1 | 0:287..301/1 [KCMY Odd printing]
4 s20 r1 1,2,3:1..64@376..502/2 | 1,2,3,4,5,6:376..390/2 [KCMY Odd printing]
4 s20 r2 0:57..120@302..365/1 | 0:302..318/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:392..518/2 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:520..538/2 [KCMY printing]
21 s20 r2 0:57..120@319..382/1 | 0:319..333/1 [KCMY Odd printing]
0 s20 r2 | 1,2,3,4,5,6:540..598/2 [KCMY Odd printing]
36 s20 r2 0:57..120@334..397/1 | 0:334..350/1 [KCMY printing]
41 s20 r2 0:69..131@351..413/1 | 0:351..365/1 [KCMY printing]
44 s20 r2 0:81..144@366..429/1 | 0:366..382/1 [KCMY printing]
49 s20 r2 0:93..155@383..445/1 | 0:383..397/1 [KCMY printing]
52 s20 r2 0:105..168@398..461/1 | 0:398..413/1 [KCMY printing]
57 s20 r2 0:116..179@414..477/1 | 0:414..429/1 [KCMY printing]
60 s20 r2 0:129..192@430..493/1 | 0:430..445/1 [KCMY printing]
65 s20 r2 0:140..293@446..599/1 | 0:446..461/1 [KCMY printing]
65 s20 r2 0:156..293@462..599/1 | 0:462..477/1 [KCMY printing]
68 s20 r2 0:169..290@478..599/1 | 0:478..493/1 [KCMY printing]
68 s20 r2 0:185..290@494..599/1 | 0:494..599/1 [KCMY printing]
ended
)"},
      {"normal: black from the top to near the end", BuildNormalMode, false, 206, {{405, 412}, {4, 296}}, {}, R"(
0 s20 r2 | 0:0..3/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..158/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:160..238/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:240..318/2 [Smart Pass]
-244 s15 r3 0:7..298@4..295/1 | 0:4..295/1 [Smart Pass]
0 s20 r2 | 0:296..399/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:320..398/2 [Smart Pass]
0 s20 r2 | 0:400..403/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:400..410/2 [Smart Pass]
-128 s15 r3 0:291..298@404..411/1 | 0:404..411/1 [Smart Pass]
ended
)"},
      {"normal: one black band reaching the last nozzle", BuildNormalMode, false, 79, {{15, 158}}, {}, R"(
0 s20 r2 | 0:0..13/1 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:0..78/2 [Smart Pass]
0 s20 r2 | 1,2,3,4,5,6:80..156/2 [Smart Pass]
-384 s15 r3 0:157..300@14..157/1 | 0:14..157/1 [Smart Pass]
ended
)"},
  };
  // Pages that stand in both lists can be read side by side. For "normal one-pass: black only" the
  // first black sweep lies at -252 with nozzles 11..200 in Plans and at -244 with nozzles 3..192
  // here. Both cover rows 0..189, since 11 - 252 + 241 and 3 - 244 + 241 are both 0: the head
  // stands 8 further on and uses nozzles 8 lower. The last page has no counterpart in Plans:
  // nozzle 300 at -384 is over row 157, the last row of its band.
  return plans;
}

// The page members of Plan with one more, first, placed between colour and plan because the text
// begins in the middle of a plan. A type of its own keeps the two kinds apart: an excerpt has no
// "ended" line, and its opening line takes for granted all that the machine did before it. The
// members are again filled by position. The page part repeats that of Plan and is not derived from
// it, so a change to how a page is described has to be made in both.
struct Excerpt {
  // Names the hand-over that is tested, not the page. Two entries may use almost the same page:
  // "normal: K-only to combined at the 270 reach" and "normal: colour ends short of the 196 room"
  // both have 300 rows and black {0, 560}, and only the colour band moves from {129, 149} to {160,
  // 180}. The label therefore tells which decision of the machine a mismatch concerns, and the
  // remark above the entry gives the sums behind it.
  const char* name;
  // The same hand-over takes a different course on each machine. After the black-only sweeps reach
  // the end of a band, the normal machine adds one sweep at -120, the three-pass machine two at
  // -120 and -116, and the four-pass machine three at -88, -84 and -80. Where there are several,
  // each step moves the head on by 4 and gives up the 4 highest nozzles, so the last row stays in
  // reach: 132 - 88 + 241, 128 - 84 + 241 and 124 - 80 + 241 are all 285.
  ModeBuilder builder;
  // True for a single entry of the list, "normal one-pass: K-only to combined at the 270 ink". Its
  // black lines join without overlapping: the sweep at -124 covers rows 190..317 and the next one,
  // at 8, covers 318..499. In the entries with false the black rows come round again, as in the
  // normal flush at a band end, where -124 prints 126..381 and -120 prints 254..381 once more.
  // With the wrong flag the positions in the excerpt would no longer fit the page.
  bool one_pass;
  // Sets the page end that the page-end entries depend on, at 2 x rows in grid rows: 149 rows give
  // 298 and 146 give 292, the values called PE in the remarks. The last colour row is two less,
  // and nozzles stop there: at -196 nozzle 61 is over 296 on the page of 149 rows, and at -204
  // nozzle 62 is over 290 on the page of 146. A few rows more or less also decide whether the
  // machine meets the page end in its even or its odd state, so do not round these lengths.
  int32_t rows;
  // In the entries about a band end, the first band is cut to finish exactly under the highest
  // nozzle of a sweep. {0, 382} has its last row 381 under nozzle 264 at -124, {0, 318} has row
  // 317 under nozzle 200 at -124, and {0, 286} has row 285 under nozzle 136 at -92. Moving such an
  // end by a row takes the page off the edge it is meant to test. The second band starts 30 rows
  // later, which is why a blank feed such as 382..411 closes the excerpt.
  std::vector<Range> black;
  // Empty in the entries about a band end, which leaves black to be planned alone. Elsewhere the
  // place of the band, doubled to grid rows, is what brings the hand-over about. {129, 149} starts
  // at grid row 258, met by nozzle 38 at -188 (76 - 188 + 370). {225, 226} is a single row, 450,
  // met by nozzle 38 at position 4. The sweep at 4 still lists nozzles 38..62, down to row 498,
  // since the lines name the nozzles over the page and not just those with ink below them.
  std::vector<Range> colour;
  // Skips the opening of the plan, which the entry does not spell out. The number rests on
  // everything that comes before the stretch: if a change to the page or to a machine adds or
  // drops a step near the top, the lines of the excerpt can be the same as before and yet stand at
  // another place. So when an excerpt seems to be off by whole lines, look at the earlier part of
  // the plan before touching the text. The length of the stretch is not stored; it is the number
  // of lines in plan.
  size_t first;
  // Two lines in a row at the same position are the colour and the black half of one combined
  // sweep, colour first. At an odd position colour nozzle n lies over 2n + h + 369, one less than
  // at an even one, because colour rows are even: at -199 nozzle 15 is over 30 - 199 + 369 = 200.
  // Black needs no such correction, and nozzle 84 at -199 is over 126. The text has the same
  // newline at each end as in Plan, but it may stop well before the plan does.
  const char* plan;
};

// Each page here is built backwards from one limit of a machine, so the numbers in an entry belong
// together and cannot be tuned one at a time. Take the first: nozzle 264 at -124 and nozzle 260 at
// -120 are both over row 381, the last of the band. A flush that ended at nozzle 259 would stop at
// row 380, and the second line would no longer match. After changing a page, work the sums in its
// remark out again and check that the value still sits on the edge.
inline const std::vector<Excerpt>& HandOvers() {
  // Some neighbours differ in one half of a sweep only, and that half is the point. "fine: even
  // bottom of page" and "fine: even flush at the page end" both list colour nozzles 15..62 over
  // rows 200..294 at -199. The black half tells them apart: nozzles 84..115 over rows 126..157 for
  // the first, and 84..131 over 126..173 for the second. Shortening an excerpt to its colour lines
  // would lose that difference. The remarks between the entries are ordinary comments and do not
  // reach the expected text.
  static const std::vector<Excerpt> excerpts = {
      // The black band ends at grid row 381, the last row of the K-only
      // sweep at -124 (B..C = 9..264); the flush B..C-4 at pos+4 reprints
      // 254..381 up to nozzle 260 exactly.
      {"normal: K-only flush at a band end", BuildNormalMode, false, 300, {{0, 382}, {412, 452}}, {}, 7, R"(
-124 s20 r2 0:9..264@126..381/1 | 0:126..253/1 [K-only printing]
-120 s20 r2 0:133..260@254..381/1 | 0:254..381/1 [K-only printing]
0 s20 r2 | 0:382..411/1 [Smart Pass]
)"},
      // Colour from grid row 258, under black nozzle 269 of the next K-only
      // position (-252): Ink(C: 0:B+A..270, +A) holds, the colour nozzles
      // 1..32 there see none, so the plain combined sweep goes: its colour
      // half S9 has no rows yet, its black half S10 prints 9..136 at -252.
      {"normal: K-only to combined at the 270 reach", BuildNormalMode, false, 300, {{0, 560}}, {{129, 149}}, 5, R"(
-252 s20 r2 0:11..136@0..125/1 | 0:0..125/1 [KCMY printing]
-188 s20 r1 1,2,3:38..64@258..310/2 | [KCMY printing]
-188 s20 r2 0:73..136@126..189/1 | [KCMY printing]
)"},
      // Colour ends at grid row 358 with the mark at -60: once the colour
      // rows reach nozzle 98 of +D (row 570) and show no ink, the room
      // pos + 196 = 136 is not below the colour's page end 104, so the
      // machine stays in combined printing (a sweep with an empty colour
      // half) instead of turning to black.
      {"normal: colour ends short of the 196 room", BuildNormalMode, false, 300, {{0, 560}}, {{160, 180}}, 11, R"(
0 s20 r2 | 1,2,3,4,5,6:376..518/2 [KCMY printing]
4 s20 r2 0:9..136@254..381/1 | 0:254..317/1 [KCMY printing]
0 s20 r2 | 1,2,3,4,5,6:520..578/2 [KCMY printing]
)"},
      // One pass: after the K-only sweep at -252 (rows 0..189) the next
      // black position pos+A is -60, where the colour's first row (grid row
      // 450) lies under black nozzle 269: Ink(C: 0:B..270, +A) holds, so the
      // combined sweep goes at pos+D = -124, its black half from row 190
      // (nozzle 73) to nozzle 200 and its colour half empty (colour nozzle 64
      // reaches row 374); colour nozzle 38 meets row 450 at 4.
      {"normal one-pass: K-only to combined at the 270 ink", BuildNormalMode, true, 250, {{0, 500}}, {{225, 226}}, 7,
       R"(
-124 s20 r2 0:73..200@190..317/1 | 0:190..317/1 [K-only printing]
4 s20 r1 1,2,3:38..62@450..498/2 | [KCMY printing]
8 s20 r1 1,2,3:36..60@450..498/2 | 1,2,3,4,5,6:450..498/2 [KCMY printing]
8 s20 r2 0:69..250@318..499/1 | 0:318..499/1 [KCMY printing]
)"},
      // Combined printing reaches the page end (PE 298) in the even state:
      // the bottom ramp starts C 1..62 at pos+5 and K 73..115 at pos (rows
      // 126..157), then C 1..64 at the page end and K 73..132.
      {"fine: even bottom of page", BuildFineMode, false, 149, {{0, 298}}, {{100, 149}}, 23, R"(
-199 s20 r1 1,2,3:15..62@200..294/2 | [KCMY printing]
-199 s20 r2 0:84..115@126..157/1 | 0:126..141/1 [KCMY printing]
-196 s20 r1 1,2,3:13..61@200..296/2 | 1,2,3,4,5,6:200..214/2 [KCMY printing]
-196 s20 r2 0:97..132@142..177/1 | 0:142..157/1 [KCMY printing]
)"},
      // The same in the odd state (PE 292): C 1..64 at the page end -204,
      // K 73..132 at pos (rows 110..169), then C 1..64 at pos+5 and
      // K 73..143.
      {"fine: odd bottom of page", BuildFineMode, false, 146, {{0, 292}}, {{100, 146}}, 21, R"(
-204 s20 r1 1,2,3:17..62@200..290/2 | [KCMY Odd printing]
-204 s20 r2 0:73..132@110..169/1 | 0:110..125/1 [KCMY Odd printing]
-199 s20 r1 1,2,3:15..60@200..290/2 | [KCMY Odd printing]
-199 s20 r2 0:84..143@126..185/1 | 0:126..141/1 [KCMY Odd printing]
)"},
      // The colour's last row 294 is covered by C 1..64 at -204 in the even
      // state, so the page end flushes: C 1..62 at pos+5 with K 73..131 at
      // pos (rows 126..173), then C 1..60 at pos+3 with K 73..144.
      {"fine: even flush at the page end", BuildFineMode, false, 148, {{0, 296}}, {{100, 148}}, 23, R"(
-199 s20 r1 1,2,3:15..62@200..294/2 | [KCMY printing]
-199 s20 r2 0:84..131@126..173/1 | 0:126..141/1 [KCMY printing]
-196 s20 r1 1,2,3:13..60@200..294/2 | 1,2,3,4,5,6:200..214/2 [KCMY printing]
-196 s20 r2 0:97..144@142..189/1 | 0:142..157/1 [KCMY printing]
)"},
      // Three passes, colour to the page end (grid rows 136..154) over black
      // from row 0: the first combined sweep at -344 already covers the
      // colour's last row, so the even state flushes: C 1..62 at pos+5
      // (-339) with K 9..100 at pos, black nozzle 100 over row 2 (rows 0..2
      // from nozzle 98), then C 1..60 at pos+3 with K 9..96 (rows 0..1).
      {"three: even flush at the page end", BuildThreePassMode, false, 78, {{0, 156}}, {{68, 78}}, 5, R"(
-339 s20 r1 1,2,3:53..62@136..154/2 | [KCMY printing]
-339 s20 r2 0:98..100@0..2/1 | [KCMY printing]
-336 s20 r1 1,2,3:51..60@136..154/2 | [KCMY printing]
-336 s20 r2 0:95..96@0..1/1 | 0:0..1/1 [KCMY printing]
)"},
      // The odd state's flush: colour from the top (grid rows 54..112) over
      // black from row 0; the top of form hands over to the odd state at
      // -319, whose sweep already covers the colour's last row. The flush
      // goes C 1..62 at pos+3 (-316) with K 9..100 at pos, black nozzle 100
      // over row 25 (rows 0..25 from nozzle 75), then C 1..60 at pos+5 with
      // K 9..96 (rows 0..26 from nozzle 70).
      {"three: odd flush at the page end", BuildThreePassMode, false, 60, {{0, 120}}, {{27, 57}}, 6, R"(
-316 s20 r1 1,2,3:15..32@84..118/2 | 1,2,3,4,5,6:84..114/2 [KCMY Odd printing]
-316 s20 r2 0:75..100@0..25/1 | [KCMY Odd printing]
-311 s20 r1 1,2,3:29..30@116..118/2 | 1,2,3,4,5,6:116..118/2 [KCMY Odd printing]
-311 s20 r2 0:70..96@0..26/1 | 0:0..25/1 [KCMY Odd printing]
)"},
      // The odd state's bottom of page (colour on grid rows 86..144, black from
      // row 0): C 1..64 at the page end -344 with K 9..104 at pos, black
      // nozzle 104 over row 1 (rows 0..1 from nozzle 103), then C 1..62 at
      // pos+5 with K 9..100 (rows 0..2 from nozzle 98).
      {"three: odd bottom of page", BuildThreePassMode, false, 76, {{0, 152}}, {{43, 73}}, 4, R"(
-344 s20 r1 1,2,3:30..62@86..150/2 | [KCMY Odd printing]
-344 s20 r2 0:103..104@0..1/1 | [KCMY Odd printing]
-339 s20 r1 1,2,3:28..60@86..150/2 | 1,2,3,4,5,6:86..114/2 [KCMY Odd printing]
-339 s20 r2 0:98..100@0..2/1 | [KCMY Odd printing]
)"},
      // The band ends at grid row 285, nozzle 136 of the K-only sweep at
      // -92; the flush K first..132, ..128, ..124 at pos+4 each reaches it.
      {"four: K-only flush at a band end", BuildFourPassMode, false, 250, {{0, 286}, {316, 346}}, {}, 22, R"(
-92 s20 r2 0:9..136@158..285/1 | 0:158..189/1 [K-only printing]
-88 s20 r2 0:37..132@190..285/1 | 0:190..221/1 [K-only printing]
-84 s20 r2 0:65..128@222..285/1 | 0:222..253/1 [K-only printing]
-80 s20 r2 0:93..124@254..285/1 | 0:254..285/1 [K-only printing]
0 s20 r2 | 0:286..315/1 [Smart Pass]
)"},
      // The band ends at grid row 317, nozzle 200 of the K-only sweep at
      // -124; the flush K first..196, ..192 at pos+4 each reaches it.
      {"three: K-only flush at a band end", BuildThreePassMode, false, 250, {{0, 318}, {348, 378}}, {}, 12, R"(
-124 s20 r2 0:9..200@126..317/1 | 0:126..189/1 [K-only printing]
-120 s20 r2 0:69..196@190..317/1 | 0:190..253/1 [K-only printing]
-116 s20 r2 0:129..192@254..317/1 | 0:254..317/1 [K-only printing]
0 s20 r2 | 0:318..347/1 [Smart Pass]
)"},
  };
  // A match with one of these excerpts says nothing about the rest of that page's plan, neither
  // the steps skipped by first nor those after the last line given. Correct starts and endings
  // rest on the whole plans in the other two lists. As there, the caller receives a read-only
  // reference to a list that lives until the program ends.
  return excerpts;
}

}  // namespace golden
