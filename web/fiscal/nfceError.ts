// The refusal of everything that builds an NFC-e: a whole Portuguese sentence
// shown to the operator as it is.

export class NfceError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NfceError";
  }
}
