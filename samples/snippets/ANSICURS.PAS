PROGRAM AnsiCursor;
{ Moves the cursor with ANSI sequences: up, down, right, left. }
PROCEDURE CursorTo(Row, Col : Byte);
BEGIN
  Write(#27'[', Row, ';', Col, 'H');
END;
BEGIN
  CursorTo(10, 20);
  Write('Here');
END.