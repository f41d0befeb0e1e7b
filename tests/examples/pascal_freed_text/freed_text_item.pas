{ freed_text_item.pas - an item module in Free Pascal, on its own heap
  manager (no cmem), whose text getters return the characters of a local
  UnicodeString: the string is freed as the getter returns, and the heap
  manager hands its block to the next string made of about its size: the
  four texts are made as long as one another. }
library freed_text_item;

{$mode objfpc}
{$codepage utf8}

type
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
  question: UnicodeString;

{ A fresh copy of s, freed on return: the pointer outlives its string. }
function freedCopy(const s: UnicodeString; const tag: UnicodeString): PWideChar;
var
  local: UnicodeString;
begin
  local := tag + s;
  Result := PWideChar(local);
end;

function PrepareStartT(sr: TMyStartRecord): LongInt; cdecl;
begin
  Result := 0;
end;

function PrepareAndShowModal(rpch: TRecTestPChar): LongInt; cdecl;
begin
  question := rpch.Text;
  Result := 1;
end;

function DestroyMyDLGForm: LongInt; cdecl;
begin
  Result := 0;
end;

function GetMyQuestion: PWideChar; cdecl;
begin
  Result := freedCopy(question, 'question: ');
end;

function GetMyScriptForReturn: PWideChar; cdecl;
begin
  Result := freedCopy(question, 'script:   ');
end;

function GetMyEntAnswer: PWideChar; cdecl;
begin
  Result := freedCopy(question, 'entered:  ');
end;

function GetMyCorrectAnswer: PWideChar; cdecl;
begin
  Result := freedCopy(question, 'correct:  ');
end;

function GetMyReturnIntValue1: LongInt; cdecl;
begin
  Result := 0;
end;

function GetMyReturnIntValue2: LongInt; cdecl;
begin
  Result := 0;
end;

function GetMyResult: LongInt; cdecl;
begin
  Result := 0;
end;

exports
  PrepareStartT, PrepareAndShowModal, DestroyMyDLGForm, GetMyQuestion, GetMyScriptForReturn,
  GetMyEntAnswer, GetMyCorrectAnswer, GetMyReturnIntValue1, GetMyReturnIntValue2, GetMyResult;
end.
