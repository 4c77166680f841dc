FUNCTION PadRight(S : String; Len : Byte) : String;
{ Fills a string with spaces up to Len characters. }
BEGIN
  WHILE Length(S) < Len DO S := S + ' ';
  PadRight := Copy(S, 1, Len);
END;