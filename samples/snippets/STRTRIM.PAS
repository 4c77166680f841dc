FUNCTION Trim(S : String) : String;
{ Removes the spaces at both ends of a string. }
BEGIN
  WHILE (Length(S) > 0) AND (S[Length(S)] = ' ') DO Dec(S[0]);
  WHILE (Length(S) > 0) AND (S[1] = ' ') DO Delete(S, 1, 1);
  Trim := S;
END;