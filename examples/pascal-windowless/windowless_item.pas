{ windowless_item.pas - the smallest correct item module, in Free Pascal.

  It shows no window: every item is answered at once with "done" (1). What
  it reports back is what it was given, so a run shows that the records
  arrived as the header lays them out: the item's text as the question, the
  item's script as the script to return, the item's ID and the lesson type
  as the two integers, and the item limit as the result.

  Build: fpc -Cg windowless_item.pas  (gives libwindowless_item.so) }
library windowless_item;

{$mode objfpc}
{$codepage utf8}

uses
  cmem; { texts come from the C library's allocator, as a memory checker expects }

type
  { Plain records: on 64-bit the pointers sit at 8-byte offsets, with the
    padding the C header has. LongInt is int32_t whatever the mode. }
  TMyStartRecord = record
    iCurSecForTO, myLessonType: LongInt;
    idtSLYear, idtSLMonth, idtSLDay, idtSLHour, idtSLMin, idtSLSec, idtSLmSec: LongInt;
  end;

  TRecTestPChar = record
    ID, MyTestType: LongInt;
    Text, TestImageFN, TestSoundFN, TestMovieFN: PWideChar;
    AnswersType, WeightTest, SecondsTO: LongInt;
    MyScript: PWideChar;
    iidw1, iidw2: LongInt;
  end;

var
  lessonType: LongInt;
  { The last item's results; they stay valid until the next item. }
  question, scriptForReturn: UnicodeString;
  answeredId, answeredLessonType, itemLimit: LongInt;
  emptyText: WideChar = #0;

function textOf(p: PWideChar): PWideChar;
begin
  if p = nil then
    Result := @emptyText
  else
    Result := p;
end;

function PrepareStartT(sr: TMyStartRecord): LongInt; cdecl;
begin
  lessonType := sr.myLessonType;
  Result := 0;
end;

function PrepareAndShowModal(rpch: TRecTestPChar): LongInt; cdecl;
begin
  question := rpch.Text;   { copied: the host's texts are lent for the call }
  scriptForReturn := rpch.MyScript;
  answeredId := rpch.ID;
  answeredLessonType := lessonType;
  itemLimit := rpch.SecondsTO;
  Result := 1;
end;

function DestroyMyDLGForm: LongInt; cdecl;
begin
  Result := 0;
end;

function GetMyQuestion: PWideChar; cdecl;
begin
  Result := textOf(PWideChar(question));
end;

function GetMyScriptForReturn: PWideChar; cdecl;
begin
  Result := textOf(PWideChar(scriptForReturn));
end;

function GetMyEntAnswer: PWideChar; cdecl;
begin
  Result := @emptyText;
end;

function GetMyCorrectAnswer: PWideChar; cdecl;
begin
  Result := @emptyText;
end;

function GetMyReturnIntValue1: LongInt; cdecl;
begin
  Result := answeredId;
end;

function GetMyReturnIntValue2: LongInt; cdecl;
begin
  Result := answeredLessonType;
end;

function GetMyResult: LongInt; cdecl;
begin
  Result := itemLimit;
end;

exports
  PrepareStartT, PrepareAndShowModal, DestroyMyDLGForm, GetMyQuestion, GetMyScriptForReturn,
  GetMyEntAnswer, GetMyCorrectAnswer, GetMyReturnIntValue1, GetMyReturnIntValue2, GetMyResult;

end.
