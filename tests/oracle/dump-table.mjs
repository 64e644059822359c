// Prints what mdb-reader reads from a Jet file, as JSON, for the engine's oracle tests.
//   node dump-table.mjs FILE            -> {"tables": [user table names]}
//   node dump-table.mjs FILE TABLE      -> {"tables": [...], "columns": [...], "rowCount": n, "rows": [[...], ...]}
// Values: dates as "YYYY-MM-DD HH:MM:SS.mmm" (the file's wall-clock value), binary as
// {"hex": "..."}, everything else as mdb-reader gives it.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, tableName] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const out = { tables: reader.getTableNames() };

const pad = (n, width = 2) => String(n).padStart(width, "0");
function plain(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) {
    // mdb-reader builds dates in UTC from the stored day count.
    return `${pad(value.getUTCFullYear(), 4)}-${pad(value.getUTCMonth() + 1)}-${pad(value.getUTCDate())} ` +
      `${pad(value.getUTCHours())}:${pad(value.getUTCMinutes())}:${pad(value.getUTCSeconds())}.${pad(value.getUTCMilliseconds(), 3)}`;
  }
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return { hex: Buffer.from(value).toString("hex") };
  if (typeof value === "bigint") return value.toString();
  return value;
}

if (tableName !== undefined) {
  const table = reader.getTable(tableName);
  out.columns = table.getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size, nullable: c.nullable }));
  out.rowCount = table.rowCount;
  const names = out.columns.map((c) => c.name);
  out.rows = table.getData().map((row) => names.map((n) => plain(row[n])));
}
process.stdout.write(JSON.stringify(out));
