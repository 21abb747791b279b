// A morning at the front desk for the start-up bench: five patients wait for Dr. Mehta.
// Usage: node morning_queue.mjs [port]
const base = `http://127.0.0.1:${process.argv[2] ?? 5080}/api`;
async function call(method, path, token, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.json();
}
const { token } = await call('POST', '/auth/login', null, { identifier: 'staff@demo.halvora.in', password: 'Demo@1234' });
const mehta = (await call('GET', '/queue/doctors', token)).find((d) => /Mehta/.test(d.name));
const people = [['Asha Kulkarni', 34, 'FEMALE', 'Fever, sore throat'], ['Vikram Joshi', 58, 'MALE', 'Knee pain'], ['Meera Iyer', 27, 'FEMALE', 'Headache'], ['Sunil Patil', 45, 'MALE', 'Cough, breathlessness'], ['Farah Shaikh', 8, 'FEMALE', 'Stomach ache']];
for (const [i, [name, age, gender, symptoms]] of people.entries()) {
  const patient = await call('POST', '/patients', token, { name, age, gender, phone: `98220${String(10000 + i)}`, symptoms });
  await call('POST', '/queue/add', token, { patientId: patient.id, symptoms, doctorId: mehta.id });
}
