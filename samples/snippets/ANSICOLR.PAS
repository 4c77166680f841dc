PROGRAM AnsiColours;
{ Writes the eight text colours through ANSI escape sequences. }
VAR I : Integer;
BEGIN
  FOR I := 30 TO 37 DO
    Write(#27'[', I, 'mColour ', I - 30, ' ');
  WriteLn(#27'[0m');
END.